#pragma once
// The context menu of list rows: the rows it acts on (the selection when the
// clicked row is one of several selected, else that row), the titles that
// depend on them, and its actions. Items about a sender concern the first
// row only; the others act on every row. No item touches the selection.

#include "model/mail_records.h"
#include "ui/list/list_logic.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class RowMenuModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY rowsChanged)
  Q_PROPERTY(int count READ count NOTIFY rowsChanged)
  Q_PROPERTY(QString readTitle READ readTitle NOTIFY rowsChanged)
  Q_PROPERTY(QString starTitle READ starTitle NOTIFY rowsChanged)
  Q_PROPERTY(bool unsnooze READ unsnooze NOTIFY rowsChanged)
  Q_PROPERTY(bool categories READ categories NOTIFY rowsChanged)
  Q_PROPERTY(bool hasFirst READ hasFirst NOTIFY rowsChanged)
  Q_PROPERTY(QString pinTitle READ pinTitle NOTIFY rowsChanged)
  Q_PROPERTY(QString ruleTitle READ ruleTitle NOTIFY rowsChanged)
  Q_PROPERTY(QString blockTitle READ blockTitle NOTIFY rowsChanged)
  Q_PROPERTY(bool unsubscribe READ unsubscribe NOTIFY rowsChanged)

 public:
  explicit RowMenuModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  int count() const { return int(rows_.size()); }
  const QList<MailMessage> &rows() const { return rows_; }
  QString readTitle() const { return items_.readTitle; }
  QString starTitle() const { return items_.starTitle; }
  bool unsnooze() const { return items_.unsnooze; }
  bool categories() const { return items_.categories; }
  bool hasFirst() const { return items_.hasFirst; }
  QString pinTitle() const { return items_.pinTitle; }
  QString ruleTitle() const { return items_.ruleTitle; }
  QString blockTitle() const { return items_.blockTitle; }
  bool unsubscribe() const { return items_.unsubscribe; }

  // Takes the rows for the list row at `index`; false when there is none.
  Q_INVOKABLE bool prepare(int index);
  // One item's action, by name: archive, trash, read, star, snooze,
  // unsnooze, move, label, important, other, inbox, window, pin, rule,
  // block, unsubscribe, spam.
  Q_INVOKABLE void run(const QString &action);

 signals:
  void rowsChanged();

 private:
  MainWindowState *state_ = nullptr;
  QList<MailMessage> rows_;
  ListLogic::RowMenuItems items_;
};

}  // namespace quirn
