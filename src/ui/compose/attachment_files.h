#pragma once
// Files chosen for attaching: read whole off the GUI thread, typed by their
// extension.

#include "model/mail_records.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

namespace quirn {

// The MIME type of a file name by its extension; "application/octet-stream"
// when the extension names none.
QString attachmentMIMEType(const QString &fileName);

// The index a new attachment gets: the count plus one, unless an attachment
// already has that index (after a removal), then one past the highest.
int nextAttachmentIndex(const QList<Attachment> &attachments);

struct AttachmentFiles {
  // Read files in the order given, with index 0 (the draft numbers them).
  QList<Attachment> read;
  // Names of the files that could not be read.
  QStringList unreadable;
};

// Reads the files on a worker thread; the future finishes with every file
// tried. Never fails.
QFuture<AttachmentFiles> readAttachmentFiles(const QStringList &paths);

}  // namespace quirn
