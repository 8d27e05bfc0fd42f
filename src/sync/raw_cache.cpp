#include "sync/raw_cache.h"

#include "model/app_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace quirn {

namespace {
constexpr qsizetype kReadableBytes = 200;  // of the readable form, before the hash
}

QString RawMessageCache::defaultDirectory() { return appSupportDirectory() + QStringLiteral("/Bodies"); }

RawMessageCache::RawMessageCache(QString directory) : m_dir(std::move(directory)) {}

QString RawMessageCache::fileName(const QString &messageID) {
  QString readable = messageID;
  readable.replace(QLatin1Char('/'), QLatin1Char('_'));
  readable.replace(QLatin1Char('|'), QLatin1Char('~'));
  readable.replace(QLatin1Char(':'), QLatin1Char('_'));
  // Keep the end (the UID and the folder's last part), cut at a character
  // boundary so the name stays valid UTF-8.
  bool cut = false;
  while (readable.toUtf8().size() > kReadableBytes) {
    const int drop = readable.at(0).isHighSurrogate() && readable.size() > 1 ? 2 : 1;
    readable.remove(0, drop);
    cut = true;
  }
  const bool ambiguous = messageID.contains(QLatin1Char('_')) || messageID.contains(QLatin1Char('~'));
  if (cut || ambiguous) {
    const QByteArray hash = QCryptographicHash::hash(messageID.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    readable += QLatin1Char('-') + QString::fromLatin1(hash);
  }
  return readable + QStringLiteral(".eml");
}

QString RawMessageCache::path(const QString &messageID) const {
  ensurePrivateFolder(m_dir);
  return m_dir + QLatin1Char('/') + fileName(messageID);
}

std::optional<QByteArray> RawMessageCache::read(const QString &messageID) const {
  QFile f(path(messageID));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool RawMessageCache::write(const QString &messageID, const QByteArray &raw) const {
  QSaveFile f(path(messageID));
  if (!f.open(QIODevice::WriteOnly)) return false;
  // The temporary file takes the umask (often 0644); mail is the owner's only.
  if (::fchmod(f.handle(), 0600) != 0) {
    f.cancelWriting();
    return false;
  }
  if (f.write(raw) != raw.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

} // namespace quirn
