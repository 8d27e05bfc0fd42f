#include "sync/raw_message_cache.h"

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

RawMessageCache::RawMessageCache(QString directory) : dir_(std::move(directory)) {}

namespace {

QString readableForm(const QString &messageID, bool &cut) {
  QString readable = messageID;
  readable.replace(QLatin1Char('/'), QLatin1Char('_'));
  readable.replace(QLatin1Char('|'), QLatin1Char('~'));
  readable.replace(QLatin1Char(':'), QLatin1Char('_'));
  // Keep the end (the UID and the folder's last part), cut at a character
  // boundary so the name stays valid UTF-8.
  cut = false;
  while (readable.toUtf8().size() > kReadableBytes) {
    const int drop = readable.at(0).isHighSurrogate() && readable.size() > 1 ? 2 : 1;
    readable.remove(0, drop);
    cut = true;
  }
  return readable;
}

QString withHash(const QString &readable, const QString &messageID) {
  const QByteArray hash = QCryptographicHash::hash(messageID.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return readable + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".eml");
}

bool holdsAny(const QString &id, const char *chars) {
  for (const char *c = chars; *c; ++c)
    if (id.contains(QLatin1Char(*c))) return true;
  return false;
}

} // namespace

QString RawMessageCache::fileName(const QString &messageID) {
  bool cut = false;
  const QString readable = readableForm(messageID, cut);
  // "|" always stands between account, folder and UID, and a "~" in the id
  // itself forces the hash, so only "/", ":" and "_" can make two ids read
  // alike.
  if (cut || holdsAny(messageID, "_~/:")) return withHash(readable, messageID);
  return readable + QStringLiteral(".eml");
}

std::optional<QString> RawMessageCache::legacyFileName(const QString &messageID) {
  bool cut = false;
  const QString readable = readableForm(messageID, cut);
  if (cut || holdsAny(messageID, "_~")) return std::nullopt;  // the same name as today's
  // Before, "/" and ":" were replaced without a hash: such a name may hold
  // another folder's message, so it is never read again.
  if (holdsAny(messageID, "/:")) return readable + QStringLiteral(".eml");
  return std::nullopt;
}

QString RawMessageCache::path(const QString &messageID) const {
  ensurePrivateFolder(dir_);
  return dir_ + QLatin1Char('/') + fileName(messageID);
}

std::optional<QByteArray> RawMessageCache::read(const QString &messageID) const {
  QFile f(path(messageID));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

void RawMessageCache::remove(const QString &messageID) const {
  QFile::remove(dir_ + QLatin1Char('/') + fileName(messageID));
  if (const std::optional<QString> legacy = legacyFileName(messageID)) QFile::remove(dir_ + QLatin1Char('/') + *legacy);
}

void RawMessageCache::removeFolder(const QString &account, const QString &path, const QStringList &messageIDs) const {
  for (const QString &id : messageIDs) remove(id);
  // Files whose rows went earlier: every name that begins like this folder's
  // and is exactly the name of one of its UIDs.
  const QString head = account + QLatin1Char('|') + path + QLatin1Char('|');
  bool cut = false;
  const QString prefix = readableForm(head, cut);
  if (cut) return;  // long paths keep only their end; the ids above cover them
  // Compared as text: folder names may hold wildcard characters ("[Gmail]").
  const QStringList names = QDir(dir_).entryList({QStringLiteral("*.eml")}, QDir::Files);
  for (const QString &name : names) {
    if (!name.startsWith(prefix)) continue;
    QStringView rest = QStringView(name).sliced(prefix.size());
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits].isDigit() && rest[digits].unicode() <= '9') ++digits;
    bool ok = false;
    const qint64 uid = rest.first(digits).toLongLong(&ok);
    if (!ok) continue;
    const QString id = head + QString::number(uid);
    if (fileName(id) == name || legacyFileName(id) == name) QFile::remove(dir_ + QLatin1Char('/') + name);
  }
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
