#pragma once
// The greeting header's texts and today's meetings: each card's time and
// liveness worked out when read, a click opening the invitation's message
// and Join handing the meeting's web link (never another scheme) to the
// desktop.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class MainWindowState;

class GreetingModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY changed)
  Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
  Q_PROPERTY(QString mailboxTitle READ mailboxTitle NOTIFY changed)
  // {summary, timeText, live, joinable} of each of today's meetings.
  Q_PROPERTY(QVariantList meetings READ meetings NOTIFY changed)
  // The meeting cards' colour.
  Q_PROPERTY(QColor blue READ blue CONSTANT)

 public:
  explicit GreetingModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  QString dateText() const;
  QString mailboxTitle() const;
  QVariantList meetings();
  QColor blue() const;

  // The present moment, for tests.
  void setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    emit changed();
  }

  Q_INVOKABLE void open(int meeting);
  Q_INVOKABLE void join(int meeting);

 signals:
  void changed();

 private:
  QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

  MainWindowState *state_ = nullptr;
  QList<QMetaObject::Connection> watch_;
  QList<QPair<Invitation, MailMessage>> meetings_;
  std::function<QDateTime()> now_;
};

}  // namespace quirn
