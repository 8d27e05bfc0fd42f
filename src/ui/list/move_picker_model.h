#pragma once
// The move picker's folders: those of the targets' accounts the targets can
// go to, narrowed by the typed text. Choosing one moves the selection past
// the targets, moves the targets of that folder's account and closes the
// picker; however it closes, the targets are cleared.

#include "model/mail_records.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class MovePickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY shownChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { PathRole = Qt::UserRole + 1, GlyphRole, TintRole, AccountTextRole };

  explicit MovePickerModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  bool shown() const;
  QString query() const { return query_; }
  void setQuery(const QString &query);
  int count() const { return int(shownFolders_.size()); }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Reads the targets' folders afresh (when the picker opens).
  Q_INVOKABLE void prepare();
  Q_INVOKABLE void choose(int row);
  Q_INVOKABLE void closed();

 signals:
  void shownChanged();
  void queryChanged();
  void countChanged();

 private:
  template <typename Model, typename Row, typename Key>
  friend void replaceKeyedRows(Model &, QList<Row> &, const QList<Row> &, Key);

  void filter(bool reset = false);

  MainWindowState *state_ = nullptr;
  QMetaObject::Connection watch_;
  QList<MailFolder> folders_;
  QList<MailFolder> shownFolders_;
  QString query_;
};

}  // namespace quirn
