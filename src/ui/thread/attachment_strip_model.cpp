/*
 * Lists a message's attachments for QML and turns a row into a file when one is needed. Opening
 * and dragging both go through temporary(), which writes the bytes anew on each call and reports a
 * failed write itself, while saving writes straight to the chosen target. open() first asks
 * whether the file would run something; if so it writes nothing and leaves the decision to the
 * caller, who goes on with openAnyway().
 */
#include "ui/thread/attachment_strip_model.h"

#include "model/app_folder.h"
#include "platform/system_opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUuid>

#include <cmath>

namespace quirn {

AttachmentStripModel::AttachmentStripModel(QObject *parent) : QAbstractListModel(parent) {}

void AttachmentStripModel::setAttachments(QList<Attachment> attachments) {
  beginResetModel();
  attachments_ = std::move(attachments);
  endResetModel();
  // Emitted on each call, even when the new list is as long as the old one.
  emit countChanged();
}

int AttachmentStripModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(attachments_.size());
}

QVariant AttachmentStripModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= attachments_.size()) return {};
  const Attachment &a = attachments_[index.row()];
  switch (role) {
    case NameRole: return a.filename;
    case SizeTextRole: return attachment_files::fileSizeText(a.size);
    case IconRole: return attachment_files::iconName(a.filename);
    case SafeNameRole: return attachment_files::safeFileName(a.filename);
  }
  return {};
}

QHash<int, QByteArray> AttachmentStripModel::roleNames() const {
  return {{NameRole, "name"}, {SizeTextRole, "sizeText"}, {IconRole, "iconName"}, {SafeNameRole, "safeName"}};
}

std::optional<QString> AttachmentStripModel::temporary(int row) {
  if (row < 0 || row >= attachments_.size()) return std::nullopt;
  const auto path =
      attachment_files::writeTemporary(root_.isEmpty() ? attachmentsDirectory() : root_, attachments_[row]);
  if (!path)
    emit failed(QStringLiteral("\u201C%1\u201D could not be written.")
                    .arg(attachment_files::safeFileName(attachments_[row].filename)));
  return path;
}

QString AttachmentStripModel::open(int row) {
  if (row < 0 || row >= attachments_.size()) return QStringLiteral("failed");
  const Attachment &a = attachments_[row];
  // Judged by the sanitized name together with the content, and before anything is written, so an
  // unconfirmed file leaves nothing on disk.
  if (attachment_files::runsWhenOpened(attachment_files::safeFileName(a.filename), a.data))
    return QStringLiteral("confirm");
  return openAnyway(row) ? QStringLiteral("opened") : QStringLiteral("failed");
}

bool AttachmentStripModel::openAnyway(int row) {
  const auto path = temporary(row);
  // A failed write has already been reported by temporary(), so no second message is sent; a row
  // out of range fails without one.
  if (!path) return false;
  if (!SystemOpener::openFile(QUrl::fromLocalFile(*path))) {
    emit failed(QStringLiteral("No application could open \u201C%1\u201D.").arg(QFileInfo(*path).fileName()));
    return false;
  }
  return true;
}

bool AttachmentStripModel::saveAs(int row, const QUrl &target) {
  // These cases return false without failed(); only a write that goes wrong produces a text for
  // the user.
  if (row < 0 || row >= attachments_.size() || !target.isLocalFile()) return false;
  if (!attachment_files::writeTo(target.toLocalFile(), attachments_[row].data)) {
    emit failed(QStringLiteral("\u201C%1\u201D could not be saved.").arg(QFileInfo(target.toLocalFile()).fileName()));
    return false;
  }
  return true;
}

QUrl AttachmentStripModel::dragURL(int row) {
  const auto path = temporary(row);
  return path ? QUrl::fromLocalFile(*path) : QUrl();
}

}  // namespace quirn
