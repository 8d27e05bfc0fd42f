#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quirn {

// The raw-message cache: one .eml file per message, exactly the bytes the
// server returned, under a folder that housekeeping trims at any time (so a
// missing file only means "not cached").
class RawMessageCache {
public:
  // Bodies inside the application folder.
  static QString defaultDirectory();

  explicit RawMessageCache(QString directory = defaultDirectory());

  // The readable form of the id ("/" and ":" to "_", "|" to "~"). When that
  // form is cut to fit or could stand for another id (the id holds "/", ":",
  // "_" or "~"), a short hash of the whole id is added, so no two ids share a
  // file. At most 255 bytes.
  static QString fileName(const QString &messageID);
  // The unhashed name earlier versions gave an id holding "/" or ":", which
  // two ids could share; nullopt where the name has not changed.
  static std::optional<QString> legacyFileName(const QString &messageID);

  // The file's path; creates the folder (owner-only) when missing.
  QString path(const QString &messageID) const;
  std::optional<QByteArray> read(const QString &messageID) const;
  // One atomic replacement, mode 0600; false when it could not be written.
  bool write(const QString &messageID, const QByteArray &raw) const;
  // Several at once, each as above: every file is on disk before its name
  // appears, and the files reach the disk together rather than one flush
  // each. Whether each (id, bytes) pair was written, in order.
  QList<bool> write(const QList<std::pair<QString, QByteArray>> &files) const;

  // A file already on the disk but under no name yet, so that a crash or a
  // file never named leaves nothing behind: it goes when the last handle
  // does, unless written under its name first.
  class Staged;
  using StagedFile = std::shared_ptr<Staged>;
  // Writes and flushes each file without naming it, the files together as
  // above. Null where that could not be done, or where the file system has
  // no unnamed files: a named temporary would outlive a crash.
  std::vector<StagedFile> stageUnnamed(const QList<std::pair<QString, QByteArray>> &files) const;
  // As write(files), taking each file whose staged handle is given (from
  // stageUnnamed for the same id) as it is and writing the rest.
  QList<bool> write(const QList<std::pair<QString, QByteArray>> &files, const std::vector<StagedFile> &staged) const;

  // Drops the cached file of a message whose row goes.
  void remove(const QString &messageID) const;
  // Drops every cached file of a folder whose rows went (a changed
  // UIDVALIDITY, a folder gone from the server): the same UID may name
  // another message next time. The ids cover names cut to fit.
  void removeFolder(const QString &account, const QString &path, const QStringList &messageIDs) const;

  const QString &directory() const { return dir_; }

private:
  QString dir_;
};

} // namespace quirn
