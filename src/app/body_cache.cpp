#include "app/body_cache.h"

#include "model/app_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace quirn::BodyCache {

QStringList toDelete(QList<Entry> entries, qint64 limit) {
  // A missing date sorts as the distant past; stable so equal dates keep the
  // listing's order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    if (!a.modified) return false;
    if (!b.modified) return true;
    return *a.modified > *b.modified;
  });
  QStringList out;
  qint64 total = 0;
  for (const Entry &e : entries) {
    total += std::max<qint64>(e.size, 0);
    if (total > limit) out << e.path;
  }
  return out;
}

QList<Entry> regularFiles(const QString &folder) {
  QList<Entry> out;
  struct stat dirStat {};
  const QByteArray dirPath = QFile::encodeName(folder);
  if (::lstat(dirPath.constData(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) return out;
  QDir dir(folder);
  const QStringList names =
      dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QString &name : names) {
    const QString path = dir.filePath(name);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    Entry e;
    e.path = path;
    e.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000,
                                                  Qt::UTC);
    e.size = st.st_size;
    out << e;
  }
  return out;
}

void prune(const QString &folder, qint64 limit) {
  for (const QString &path : toDelete(regularFiles(folder), limit)) {
    // unlink removes the name itself and never follows a link; check again
    // right before, in case the entry was replaced since the listing.
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(p.constData());
  }
}

qint64 storageUsage(const QString &appFolder) {
  qint64 total = 0;
  for (const Entry &e : regularFiles(QDir(appFolder).filePath(QStringLiteral("Bodies")))) total += e.size;
  struct stat st {};
  if (::stat(QFile::encodeName(QDir(appFolder).filePath(QStringLiteral("mail.sqlite"))).constData(), &st) == 0 &&
      S_ISREG(st.st_mode))
    total += st.st_size;
  return total;
}

void pruneBodyCache(qint64 limit) { prune(QDir(appSupportDirectory()).filePath(QStringLiteral("Bodies")), limit); }

qint64 storageUsage() { return storageUsage(appSupportDirectory()); }

}  // namespace quirn::BodyCache
