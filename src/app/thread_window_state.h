#pragma once
// One conversation window's view state: the messages of a thread as the
// engine has them now (hidden ones left out), asked again on every change of
// stored mail, so a conversation that was moved or deleted away says so.

#include "model/mail_records.h"
#include "ui/thread/thread_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <optional>

namespace quirn {

class AppState;
class MailEngine;

class ThreadWindowState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A conversation window is made with its state.")
  Q_PROPERTY(QString threadID READ threadID CONSTANT)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString messageID READ messageID NOTIFY changed)
  Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)
  // What the window's thread view works on.
  Q_PROPERTY(quirn::ThreadServices *services READ services CONSTANT)

 public:
  static constexpr const char *kSceneTitle = "Conversation";
  static constexpr const char *kGoneText = "This conversation is no longer here.";
  static constexpr const char *kNoSubject = "(No subject)";

  ThreadWindowState(MailEngine &engine, AppState &app, const QString &threadID, QObject *parent = nullptr);

  const QString &threadID() const { return threadID_; }
  bool found() const { return last_.has_value(); }
  // The message the window shows: the last one the engine lists.
  const std::optional<MailMessage> &message() const { return last_; }
  QString messageID() const { return last_ ? last_->id : QString(); }
  int messageCount() const { return count_; }
  // The message's subject, "(No subject)" when it has none, or the scene's
  // title while there is no message.
  QString title() const;

  static QString titleFor(const MailMessage &message);

  void reload();
  ThreadServices *services() { return &services_; }

 signals:
  void changed();

 private:
  MailEngine &engine_;
  ThreadServices services_;
  QString threadID_;
  std::optional<MailMessage> last_;
  int count_ = 0;
};

}  // namespace quirn
