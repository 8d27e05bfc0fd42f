#pragma once
// The chips of one message's attachments: name, size and icon, and the
// files behind "Open", "Save As…" and a drag. Every file it writes goes into
// a fresh private folder of the attachments folder under a name that cannot
// leave it.

#include "model/mail_records.h"
#include "platform/attachment_files.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <optional>

namespace quirn {

class AttachmentStripModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A card makes its own strip.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { NameRole = Qt::UserRole + 1, SizeTextRole, IconRole, SafeNameRole };

  explicit AttachmentStripModel(QObject *parent = nullptr);

  void setAttachments(QList<Attachment> attachments);
  const QList<Attachment> &attachments() const { return attachments_; }
  int count() const { return int(attachments_.size()); }
  // Where temporary files go; the attachments folder unless a test says.
  void setRoot(const QString &root) { root_ = root; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // "opened", "confirm" (it would run something: ask, then openAnyway) or
  // "failed" (an error was reported).
  Q_INVOKABLE QString open(int row);
  Q_INVOKABLE bool openAnyway(int row);
  // Save As… to the file the user chose.
  Q_INVOKABLE bool saveAs(int row, const QUrl &target);
  // The file a drag carries; an empty URL when it could not be written.
  Q_INVOKABLE QUrl dragURL(int row);

 signals:
  void countChanged();
  // A file could not be written or opened; the text is for a toast.
  void failed(const QString &text);

 private:
  std::optional<QString> temporary(int row);

  QList<Attachment> attachments_;
  QString root_;
};

}  // namespace quirn
