#pragma once
// The files of a mail's attachments on disk: the name a file is written
// under, its size text and icon, whether opening it would run something, and
// the private folder each opened copy goes to. The thread view's strip and
// the attachments dashboard share them, so every copy passes the same rules.

#include "model/mail_records.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quirn {

namespace attachment_files {

// The name a file of the mail is written under: control characters gone,
// "/" as "-", "." and ".." and "" as "attachment", at most 255 bytes of
// UTF-8 (the extension kept where it fits).
QString safeFileName(const QString &filename);
// "Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB", "2.25 GB" (decimal units).
QString fileSizeText(qint64 bytes);
// The theme icon of the name's type (the generic one without an extension).
QString iconName(const QString &filename);
// Whether opening the file would run something: a program, a desktop entry
// or a script.
bool runsWhenOpened(const QString &filename, const QByteArray &data);
// A new folder (0700) under `root` with the data as one file (0600);
// nothing when either cannot be written.
std::optional<QString> writeTemporary(const QString &root, const Attachment &attachment);
// The exact bytes at `path`, replacing what is there; false on failure.
bool writeTo(const QString &path, const QByteArray &data);

}  // namespace attachment_files

}  // namespace quirn
