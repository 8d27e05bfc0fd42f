#pragma once
// One new-mail alert at the top of the screen: the message it shows, the
// copied code and sign-in link, and its quick actions. The presenter makes
// one per alert and hears back only through `onClose` and `onKeepOpen`.

#include "model/mail_records.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quirn {

class NotchModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The new-mail presenter makes each alert's model.")
  Q_PROPERTY(QString senderName READ senderName CONSTANT)
  Q_PROPERTY(QString senderEmail READ senderEmail CONSTANT)
  Q_PROPERTY(QString subject READ subject CONSTANT)
  Q_PROPERTY(QString preview READ preview CONSTANT)
  Q_PROPERTY(QString code READ code CONSTANT)
  Q_PROPERTY(bool hasLink READ hasLink CONSTANT)
  Q_PROPERTY(QString reason READ reason CONSTANT)
  Q_PROPERTY(QString replyPlaceholder READ replyPlaceholder CONSTANT)
  Q_PROPERTY(bool replying READ replying WRITE setReplying NOTIFY replyingChanged)
  Q_PROPERTY(QString reply READ reply WRITE setReply NOTIFY replyChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY replyChanged)
  Q_PROPERTY(bool appeared READ appeared WRITE setAppeared NOTIFY appearedChanged)
  // Why the last reply was not sent; empty while none failed.
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)

 public:
  struct Actions {
    std::function<void(const MailMessage &)> archive;
    std::function<void(const MailMessage &, bool undoable)> markSeen;
    std::function<void(const MailMessage &)> open;
    // Queues the reply; the reason when it could not be queued.
    std::function<std::optional<QString>(const MailMessage &, const QString &text)> reply;
    std::function<bool(const QUrl &)> openURL;
  };

  NotchModel(MailMessage message, std::optional<QString> code, std::optional<QUrl> link,
             std::optional<QString> reason, Actions actions, QObject *parent = nullptr);

  const MailMessage &message() const { return message_; }
  QString senderName() const;
  QString senderEmail() const { return message_.from.email; }
  QString subject() const;
  QString preview() const;
  QString code() const { return code_.value_or(QString()); }
  // Only an https link is offered: the button hands it to the desktop's opener.
  bool hasLink() const { return link_ && link_->scheme() == QLatin1String("https"); }
  QString reason() const { return reason_.value_or(QString()); }
  QString replyPlaceholder() const;
  bool replying() const { return replying_; }
  void setReplying(bool v);
  QString reply() const { return reply_; }
  void setReply(const QString &v);
  bool canSend() const { return !reply_.trimmed().isEmpty(); }
  bool appeared() const { return appeared_; }
  void setAppeared(bool v);
  QString error() const { return error_; }

  std::function<void()> onClose = [] {};
  std::function<void(bool)> onKeepOpen = [](bool) {};

  Q_INVOKABLE void startReply();
  Q_INVOKABLE void archive();
  Q_INVOKABLE void markRead();
  Q_INVOKABLE void openLink();
  Q_INVOKABLE void openMessage();
  // Sends the trimmed text; true when it was queued and the alert closes.
  Q_INVOKABLE bool sendReply();
  // The pointer entered (true) or left the alert.
  Q_INVOKABLE void hover(bool inside);

 signals:
  void replyingChanged();
  void replyChanged();
  void appearedChanged();
  void errorChanged();

 private:
  MailMessage message_;
  std::optional<QString> code_;
  std::optional<QUrl> link_;
  std::optional<QString> reason_;
  Actions actions_;
  bool replying_ = false;
  QString reply_;
  bool appeared_ = false;
  QString error_;
};

}  // namespace quirn
