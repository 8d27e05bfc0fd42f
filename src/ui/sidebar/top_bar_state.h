#pragma once
// The top bar's view state: the search placeholder and the next meeting of
// the views' account, asked again on each change and every minute.

#include "model/mail_records.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quirn {

class AppState;
class MailEngine;

class TopBarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sidebar makes the top bar's state.")
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
  Q_PROPERTY(bool hasMeeting READ hasMeeting NOTIFY changed)
  Q_PROPERTY(QString meetingSummary READ meetingSummary NOTIFY changed)
  Q_PROPERTY(QString countdown READ countdown NOTIFY changed)
  Q_PROPERTY(bool canJoin READ canJoin NOTIFY changed)

 public:
  using Clock = std::function<QDateTime()>;
  using Opener = std::function<bool(const QUrl &)>;
  TopBarState(AppState &app, MailEngine &engine, QObject *parent = nullptr);

  QString placeholder() const { return placeholder_; }
  bool hasMeeting() const { return meeting_.has_value(); }
  QString meetingSummary() const { return summary_; }
  QString countdown() const { return countdown_; }
  bool canJoin() const { return join_.has_value(); }
  std::optional<QUrl> joinURL() const { return join_; }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  // How links reach the desktop (tests record them).
  void setOpener(Opener opener) { opener_ = std::move(opener); }

  Q_INVOKABLE void openPalette();
  Q_INVOKABLE void openMeeting();
  Q_INVOKABLE void join();
  Q_INVOKABLE void refresh();

 signals:
  void changed();

 private:
  AppState &app_;
  MailEngine &engine_;
  Clock clock_;
  Opener opener_;
  QString placeholder_;
  std::optional<MailMessage> meeting_;
  QString summary_;
  QString countdown_;
  std::optional<QUrl> join_;
};

}  // namespace quirn
