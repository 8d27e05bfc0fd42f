#include "sync/raw_message_cache.h"

#include "model/app_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quirn {

namespace {
constexpr qsizetype kReadableBytes = 200;  // of the readable form, before the hash
constexpr qsizetype kFlushLanes = 20;       // threads flushing one batch of files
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

// A file on its way into the cache: unnamed where the file system allows it
// (a crash then leaves nothing behind), else under a hidden temporary name
// that no cache name can take.
class RawMessageCache::Staged {
public:
  int fd = -1;
  bool durable = false;
  QByteArray temporary;
  QByteArray target;
  Staged() = default;
  Staged(const Staged &) = delete;
  Staged &operator=(const Staged &) = delete;
  ~Staged() {
    if (!temporary.isEmpty()) ::unlink(temporary.constData());
    if (fd >= 0) ::close(fd);
  }
};

namespace {

using Staged = RawMessageCache::Staged;

bool writeAll(int fd, const QByteArray &raw) {
  const char *p = raw.constData();
  qsizetype left = raw.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

QByteArray temporaryName(const QByteArray &dir) {
  return dir + "/.incoming-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Naming an unnamed file goes through /proc.
bool canLinkUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

std::unique_ptr<Staged> stage(const QByteArray &dir, const QByteArray &target, const QByteArray &raw,
                              bool unnamedOnly) {
  auto s = std::make_unique<Staged>();
  s->target = target;
  if (canLinkUnnamed()) s->fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (s->fd < 0 && !unnamedOnly) {
    s->temporary = dir + "/.incoming-XXXXXX";
    s->fd = ::mkostemp(s->temporary.data(), O_CLOEXEC);
    if (s->fd < 0) s->temporary.clear();
  }
  if (s->fd < 0) return nullptr;
  // The umask may have taken the owner's bits; mail is the owner's only.
  if (::fchmod(s->fd, 0600) != 0 || !writeAll(s->fd, raw)) return nullptr;
  // Writing back starts now, so that the flushes that follow overlap.
  ::sync_file_range(s->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return s;
}

// Flushed side by side: the file system commits flushes that wait together
// as one, where one after another each waits for the disk alone.
void flushTogether(const std::vector<Staged *> &files) {
  const qsizetype count = qsizetype(files.size());
  const qsizetype lanes = std::min<qsizetype>(count, kFlushLanes);
  const auto flush = [&](qsizetype lane) {
    for (qsizetype i = lane; i < count; i += lanes) files[size_t(i)]->durable = ::fdatasync(files[size_t(i)]->fd) == 0;
  };
  std::vector<std::thread> flushers;
  flushers.reserve(size_t(std::max<qsizetype>(lanes, 1)));
  for (qsizetype lane = 1; lane < lanes; ++lane) {
    try {
      flushers.emplace_back(flush, lane);
    } catch (const std::system_error &) {
      flush(lane);  // no thread to be had: this one flushes the lane
    }
  }
  if (lanes > 0) flush(0);
  for (std::thread &t : flushers) t.join();
}

// Puts a durable staged file under its name in one step, replacing any file
// there.
bool publish(Staged &s, const QByteArray &dir) {
  if (!s.temporary.isEmpty()) {
    if (::rename(s.temporary.constData(), s.target.constData()) == 0) {
      s.temporary.clear();
      return true;
    }
    return false;
  }
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(s.fd);
  if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, s.target.constData(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QByteArray temporary = temporaryName(dir);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(temporary.constData(), s.target.constData()) == 0) return true;
    ::unlink(temporary.constData());
    return false;
  }
  return false;
}

} // namespace

bool RawMessageCache::write(const QString &messageID, const QByteArray &raw) const {
  return write({{messageID, raw}}).value(0, false);
}

QList<bool> RawMessageCache::write(const QList<std::pair<QString, QByteArray>> &files) const {
  return write(files, {});
}

std::vector<RawMessageCache::StagedFile>
RawMessageCache::stageUnnamed(const QList<std::pair<QString, QByteArray>> &files) const {
  std::vector<StagedFile> out(size_t(files.size()));
  if (files.isEmpty() || !canLinkUnnamed()) return out;
  ensurePrivateFolder(dir_);
  const QByteArray dir = QFile::encodeName(dir_);
  std::vector<Staged *> toFlush;
  for (qsizetype i = 0; i < files.size(); ++i) {
    out[size_t(i)] = stage(dir, QFile::encodeName(dir_ + QLatin1Char('/') + fileName(files[i].first)),
                           files[i].second, true);
    if (out[size_t(i)]) toFlush.push_back(out[size_t(i)].get());
  }
  flushTogether(toFlush);
  for (StagedFile &s : out)
    if (s && !s->durable) s.reset();
  return out;
}

QList<bool> RawMessageCache::write(const QList<std::pair<QString, QByteArray>> &files,
                                   const std::vector<StagedFile> &given) const {
  QList<bool> written(files.size(), false);
  if (files.isEmpty()) return written;
  ensurePrivateFolder(dir_);
  const QByteArray dir = QFile::encodeName(dir_);
  std::vector<StagedFile> staged(size_t(files.size()));
  std::vector<Staged *> toFlush;
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QByteArray target = QFile::encodeName(dir_ + QLatin1Char('/') + fileName(files[i].first));
    if (size_t(i) < given.size() && given[size_t(i)] && given[size_t(i)]->durable &&
        given[size_t(i)]->target == target) {
      staged[size_t(i)] = given[size_t(i)];
      continue;
    }
    staged[size_t(i)] = stage(dir, target, files[i].second, false);
    if (staged[size_t(i)]) toFlush.push_back(staged[size_t(i)].get());
  }
  flushTogether(toFlush);
  for (qsizetype i = 0; i < files.size(); ++i)
    if (staged[size_t(i)] && staged[size_t(i)]->durable) written[i] = publish(*staged[size_t(i)], dir);
  return written;
}

} // namespace quirn
