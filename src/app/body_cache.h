#pragma once
// The raw-message cache ("Bodies" in the application folder, one <id>.eml per
// downloaded message) kept within a byte budget, and the space mail takes.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quirn::BodyCache {

inline constexpr qint64 kHousekeepingLimit = 1'500'000'000;
inline constexpr qint64 kTrimLimit = 200'000'000;

struct Entry {
  QString path;
  std::optional<QDateTime> modified;  // none: sorts as the oldest
  qint64 size = 0;
};

// The entries to delete: sorted newest first, every entry from the first whose
// running total (deleted ones included) exceeds `limit` onwards, except those
// that arrive while the total is still within it.
QStringList toDelete(QList<Entry> entries, qint64 limit);

// The regular files directly inside `folder`. Symbolic links, directories and
// other kinds are left out, so nothing outside the folder is ever touched.
// Empty when the folder is missing, is itself a link, or cannot be listed.
QList<Entry> regularFiles(const QString &folder);

// Deletes the oldest cache files in `folder` until the rest fit `limit` bytes.
// Failures are silent: a file that cannot be removed is skipped.
void prune(const QString &folder, qint64 limit);

// Bytes of the cache files plus mail.sqlite in `appFolder` (not its WAL or
// shared-memory files, nor attachments).
qint64 storageUsage(const QString &appFolder);

// The same over the application folder.
void pruneBodyCache(qint64 limit);
qint64 storageUsage();

}  // namespace quirn::BodyCache
