#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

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
  // form is cut to fit or could stand for another id (the id holds "_" or
  // "~"), a short hash of the whole id is added, so ids of different
  // accounts or long folder paths never share a file. At most 255 bytes.
  static QString fileName(const QString &messageID);

  // The file's path; creates the folder (owner-only) when missing.
  QString path(const QString &messageID) const;
  std::optional<QByteArray> read(const QString &messageID) const;
  // One atomic replacement, mode 0600; false when it could not be written.
  bool write(const QString &messageID, const QByteArray &raw) const;

  const QString &directory() const { return m_dir; }

private:
  QString m_dir;
};

} // namespace quirn
