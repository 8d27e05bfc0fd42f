#pragma once
// The multi-selection panel's state: the selected rows it shows, and the
// actions of its buttons. Mark Read and Mark Unread act on those rows; the
// others take the selection at the moment of the click, so a selection whose
// messages have all gone makes them do nothing.

#include "model/mail_records.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MainWindowState;

class MultiSelectModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY rowsChanged)
  Q_PROPERTY(int count READ count NOTIFY rowsChanged)
  Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
  // {rotation, lift} of each card of the pile, first card first.
  Q_PROPERTY(QVariantList cards READ cards NOTIFY rowsChanged)

 public:
  explicit MultiSelectModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  // Takes the selected rows of that window once.
  void setMainState(MainWindowState *state);
  int count() const { return int(rows_.size()); }
  QString countText() const;
  QVariantList cards() const;
  const QList<MailMessage> &rows() const { return rows_; }

  Q_INVOKABLE void archive();
  Q_INVOKABLE void trash();
  Q_INVOKABLE void markRead();
  Q_INVOKABLE void markUnread();
  Q_INVOKABLE void snooze();
  Q_INVOKABLE void move();

 signals:
  void rowsChanged();

 private:
  void follow();

  MainWindowState *state_ = nullptr;
  QList<MailMessage> rows_;
  QList<QMetaObject::Connection> watch_;
};

}  // namespace quirn
