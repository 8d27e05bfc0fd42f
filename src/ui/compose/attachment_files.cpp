#include "ui/compose/attachment_files.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace quirn {

QString attachmentMIMEType(const QString &fileName) {
  static const QString fallback = QStringLiteral("application/octet-stream");
  if (QFileInfo(fileName).suffix().isEmpty()) return fallback;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  return !type.isValid() || type.isDefault() ? fallback : type.name();
}

int nextAttachmentIndex(const QList<Attachment> &attachments) {
  const int next = int(attachments.size()) + 1;
  int highest = 0;
  bool taken = false;
  for (const Attachment &a : attachments) {
    highest = std::max(highest, a.index);
    taken = taken || a.index == next;
  }
  // After a removal the count can land on an index still in use; two
  // attachments sharing an identity would then go together.
  return taken ? highest + 1 : next;
}

QFuture<AttachmentFiles> readAttachmentFiles(const QStringList &paths) {
  return QtConcurrent::run([paths] {
    AttachmentFiles files;
    for (const QString &path : paths) {
      const QString name = QFileInfo(path).fileName();
      QFile file(path);
      if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        files.unreadable.append(name);
        continue;
      }
      QByteArray data = file.readAll();
      if (file.error() != QFileDevice::NoError) {
        files.unreadable.append(name);
        continue;
      }
      Attachment a;
      a.filename = name;
      a.mimeType = attachmentMIMEType(name);
      a.size = data.size();
      a.data = std::move(data);
      files.read.append(std::move(a));
    }
    return files;
  });
}

}  // namespace quirn
