#pragma once
// The rows of the scheduled view: mail waiting beyond the undo delay, then
// failed mail, read again from the engine on every revision. Retry and Send
// Now send at once; Cancel reopens the message as a draft (the engine does
// nothing for one being sent).

#include "model/mail_records.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class ScheduledModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY mainStateChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { OutboxIDRole = Qt::UserRole + 1, SubjectRole, ToLineRole, ErrorTextRole, FailedRole, StateTextRole };

  explicit ScheduledModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  int count() const { return int(items_.size()); }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void reload();
  Q_INVOKABLE void retry(const QString &outboxID);
  Q_INVOKABLE void cancel(const QString &outboxID);

 signals:
  void mainStateChanged();
  void countChanged();

 private:
  MainWindowState *state_ = nullptr;
  QList<OutboxItem> items_;
  QMetaObject::Connection revision_;
};

}  // namespace quirn
