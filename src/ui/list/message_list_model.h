#pragma once
// The rows of the message list. Updated by message id on each engine
// revision: rows that stay keep their place (so the view's scroll position and
// current item survive), rows that went are removed, new ones inserted, and
// only changed rows are redrawn.

#include "model/mail_records.h"
#include "ui/theme/keyed_rows.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MessageListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The rows belong to the main window's state.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    MessageIDRole = Qt::UserRole + 1,
    CorrespondentRole,
    WideCorrespondentRole,
    SubjectRole,
    SnippetRole,
    DateTextRole,
    WideDateTextRole,
    UnreadRole,
    FlaggedRole,
    AttachmentsRole,
    ThreadCountRole,
    SnoozeTextRole,
    AvatarNameRole,
    AvatarEmailRole,
    LabelChipsRole,  // up to two {name, color}: one value, so a reused row never pairs a name with another's colour
    SectionRole,
    SelectedRole,
    AccountColorRole,  // "" when the account dot is not shown
  };

  explicit MessageListModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  // label name → colour text, and account id → colour text (only when the
  // account dot applies: several accounts and no account filter).
  void setLabelColors(const QHash<QString, QString> &colors) { labelColors_ = colors; }
  void setAccountColors(const QHash<QString, QString> &colors) { accountColors_ = colors; }

  void setRows(const QList<MailMessage> &rows, const QDateTime &now);
  void setSelection(const QSet<QString> &selection);

  const QList<MailMessage> &rows() const { return rows_; }
  QStringList ids() const;
  int indexOf(const QString &id) const;

 signals:
  void countChanged();

 private:
  template <typename Model, typename Row, typename Key>
  friend void replaceKeyedRows(Model &, QList<Row> &, const QList<Row> &, Key);

  QList<MailMessage> rows_;
  QStringList sections_;
  QSet<QString> selection_;
  QHash<QString, QString> labelColors_;
  QHash<QString, QString> accountColors_;
  QDateTime now_;
};

}  // namespace quirn
