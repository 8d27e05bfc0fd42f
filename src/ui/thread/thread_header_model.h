#pragma once
// The thread header: the subject of the message the view was opened for,
// the message count, the tags (account, "Other", labels), the unsubscribe
// link of bulk mail, and the invitation that asks for an answer with the
// message that carries it, for the invitation card. GUI thread only.

#include "model/account.h"
#include "model/invitation.h"
#include "ui/thread/thread_content.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class ThreadHeaderModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ThreadContent *content READ content WRITE setContent NOTIFY changed)
  Q_PROPERTY(QString subject READ subject NOTIFY changed)
  // Empty for a single message.
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  // Empty with one account or when the row's account is gone.
  Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
  Q_PROPERTY(QColor accountColor READ accountColor NOTIFY changed)
  Q_PROPERTY(bool other READ other NOTIFY changed)
  Q_PROPERTY(QStringList labels READ labels NOTIFY changed)
  Q_PROPERTY(bool canUnsubscribe READ canUnsubscribe NOTIFY changed)
  Q_PROPERTY(bool hasInvitation READ hasInvitation NOTIFY changed)
  Q_PROPERTY(QString invitationTitle READ invitationTitle NOTIFY changed)
  Q_PROPERTY(QString invitationTime READ invitationTime NOTIFY changed)
  // The Invitation and the MailMessage carrying it, as variants (empty
  // without an invitation that asks for an answer).
  Q_PROPERTY(QVariant invitation READ invitationValue NOTIFY changed)
  Q_PROPERTY(QVariant invitationMessage READ invitationMessage NOTIFY changed)

public:
  explicit ThreadHeaderModel(QObject *parent = nullptr);

  ThreadContent *content() const { return content_; }
  void setContent(ThreadContent *content);
  // The accounts to show the row's among; the engine's unless given.
  void setAccounts(const QList<Account> &accounts);

  QString subject() const;
  QString countText() const;
  QString accountName() const;
  QColor accountColor() const;
  bool other() const;
  QStringList labels() const;
  bool canUnsubscribe() const;
  bool hasInvitation() const { return invitation().has_value(); }
  QString invitationTitle() const;
  QString invitationTime() const;
  QVariant invitationValue() const;
  QVariant invitationMessage() const;

  Q_INVOKABLE void unsubscribe();

signals:
  void changed();

private:
  QList<Account> accounts() const;
  std::optional<Account> rowAccount() const;
  // The newest message's invitation when it asks for an answer.
  std::optional<Invitation> invitation() const;

  QPointer<ThreadContent> content_;
  std::optional<QList<Account>> accounts_;
};

} // namespace quirn
