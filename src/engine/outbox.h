#pragma once
// The outbox: every message leaves through a stored row with a send time, so
// undo send, send later and a failed message waiting for Retry are one thing.
// The row's status is the only guard against sending twice: an item is marked
// "sending" in the store before its delivery starts, and only "pending" rows
// are picked up. The engine decides when to send and what to tell the user;
// this keeps the rows, the delivery and what is remembered beside them.

#include "engine/outbox_transport.h"
#include "model/account.h"
#include "model/mail_records.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quirn {

class MailStore;
struct MessageBuilder;

class Outbox {
 public:
  // The store the rows are kept in. A store seen for the first time gets its
  // listing index, and sends a previous run left unconfirmed become failed.
  void setStore(MailStore *store);

  // Saves the built message as a pending item due at sendAt (a reminder at
  // remindAt when given); `repliedTo` is the stored message it answers.
  // Nothing when the store could not keep it.
  std::optional<OutboxItem> queue(const Account &account, const MessageBuilder &builder, const QDateTime &sendAt,
                                  const std::optional<QDateTime> &remindAt,
                                  const std::optional<MailMessage> &repliedTo);
  std::optional<QString> lastQueued() const { return lastQueued_; }

  // Pending items due after `beyond`, then failed ones.
  QList<OutboxItem> listing(const QDateTime &beyond);
  qint64 pendingCountAfter(const QDateTime &after);
  // Sets a failed or scheduled item to go at `now`; false when it is being sent.
  bool retry(const QString &id, const QDateTime &now);

  // Pending items due by `now`, earliest first.
  QList<OutboxItem> due(const QDateTime &now);
  // Marks the item sending; false when it was cancelled or taken meanwhile.
  bool claim(OutboxItem &item);
  int sendingCount() const { return sendingCount_; }
  // Delivers a claimed item on a worker thread.
  QFuture<void> deliver(const Account &account, const OutboxItem &item) const;
  // The server took the item: its row goes, the original is marked
  // answered (returned, to mark it on the server too) and the reminder is
  // kept when asked for.
  std::optional<MailMessage> sent(const OutboxItem &item, const QString &accountID,
                                  const std::optional<QString> &repliedTo);
  void failed(const OutboxItem &item, const QString &description);

  // Deletes a queued item that is not being sent; the item when it went.
  std::optional<OutboxItem> cancel(const QString &id);

  void setTransport(const OutboxTransport &transport) { transport_ = transport; }
  // Outbox item id -> id of the stored message it answers (memory only).
  const QHash<QString, QString> &replyOriginals() const { return replyOriginals_; }
  std::optional<QString> takeReplyOriginal(const QString &itemID);

 private:
  MailStore &store();

  MailStore *store_ = nullptr;
  MailStore *prepared_ = nullptr;
  int sendingCount_ = 0;
  std::optional<QString> lastQueued_;
  QHash<QString, QString> replyOriginals_;
  OutboxTransport transport_;
};

}  // namespace quirn
