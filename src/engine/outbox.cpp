#include "engine/outbox.h"

#include "accounts/account_store.h"
#include "model/app_folder.h"
#include "protocols/message_builder.h"
#include "protocols/smtp_client.h"
#include "store/mail_store.h"

#include <QPromise>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace quirn {

namespace {

const QString kPending = QStringLiteral("pending");
const QString kSending = QStringLiteral("sending");
const QString kFailed = QStringLiteral("failed");

// A crash or quit while the server had the message leaves the row "sending":
// whether it went out is unknown, so it is shown for the user to check and
// retry, never resent on its own.
const QString kInterrupted =
    QStringLiteral("Sending was interrupted before the server confirmed it. Check Sent, then retry if needed.");

QStringList envelope(const MessageBuilder &b) {
  QStringList out;
  for (const QList<Address> *list : {&b.to, &b.cc, &b.bcc})
    for (const Address &a : *list) out << a.email;
  return out;
}

QString toSummaryOf(const QList<Address> &to) {
  QStringList parts;
  for (const Address &a : to) parts << (a.name && !a.name->isEmpty() ? *a.name : a.email);
  return parts.join(QStringLiteral(", "));
}

}  // namespace

void Outbox::setStore(MailStore *store) { store_ = store; }

MailStore &Outbox::store() {
  if (prepared_ != store_) {
    prepared_ = store_;
    // The due-item query, the listing and the count then read the index
    // alone: the rows, whose message bytes come before the status, are not
    // touched while nothing is due.
    store_->ensureOutboxIndex();
    for (OutboxItem item : store_->outbox(kSending)) {
      item.status = kFailed;
      item.error = kInterrupted;
      store_->saveOutboxItem(item);
      log("send interrupted: " + item.id);
    }
  }
  return *store_;
}

std::optional<OutboxItem> Outbox::queue(const Account &account, const MessageBuilder &builder,
                                        const QDateTime &sendAt, const std::optional<QDateTime> &remindAt,
                                        const std::optional<MailMessage> &repliedTo) {
  OutboxItem item;
  item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  item.account = account.id;
  item.raw = builder.build();
  item.recipients = envelope(builder);
  item.sendAt = sendAt;
  item.status = kPending;
  item.subject = builder.subject;
  item.toSummary = toSummaryOf(builder.to);
  item.remindIfNoReplyAt = remindAt;
  item.messageID = builder.messageID;
  if (!store_->saveOutboxItem(item)) return std::nullopt;
  if (repliedTo) replyOriginals_.insert(item.id, repliedTo->id);
  lastQueued_ = item.id;
  return item;
}

QList<OutboxItem> Outbox::listing(const QDateTime &beyond) {
  // Views ask at every revision on the GUI thread: the listing comes from
  // the index alone, without the queued messages' bytes.
  QList<OutboxItem> out = store().outboxListing(kPending, toUnixSeconds(beyond));
  out += store().outboxListing(kFailed);
  return out;
}

qint64 Outbox::pendingCountAfter(const QDateTime &after) {
  return store().outboxCount(kPending, toUnixSeconds(after));
}

bool Outbox::retry(const QString &id, const QDateTime &now) {
  // A row being delivered stays as it is: setting it back to pending would
  // let the next tick send it a second time.
  return store_->rescheduleOutboxItem(id, toUnixSeconds(now));
}

QList<OutboxItem> Outbox::due(const QDateTime &now) { return store().dueOutboxItems(toUnixSeconds(now)); }

bool Outbox::claim(OutboxItem &item) {
  // The conditional update is the claim: a row that was cancelled or
  // claimed meanwhile is left alone.
  if (!store_->claimOutboxItem(item.id)) return false;
  item.status = kSending;
  ++sendingCount_;
  return true;
}

std::optional<QString> Outbox::takeReplyOriginal(const QString &itemID) {
  if (!replyOriginals_.contains(itemID)) return std::nullopt;
  return replyOriginals_.take(itemID);
}

QFuture<void> Outbox::deliver(const Account &account, const OutboxItem &item) const {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  QThreadPool::globalInstance()->start([promise, account, item, transport = transport_] {
    try {
      const QString secret =
          transport.credential ? transport.credential(account) : AccountStore::shared().credentialBlocking(account);
      SMTPClient client(account, secret);
      client.extraCaCertificates = transport.extraCaCertificates;
      client.sendTimeout = transport.sendTimeout;
      client.verifyTimeout = std::min(client.verifyTimeout, transport.sendTimeout);
      client.send(item.raw, account.email, item.recipients);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return done;
}

std::optional<MailMessage> Outbox::sent(const OutboxItem &item, const QString &accountID,
                                        const std::optional<QString> &repliedTo) {
  store_->deleteOutboxItem(item.id);
  std::optional<MailMessage> original;
  if (repliedTo) {
    original = store_->message(*repliedTo);
    if (original) store_->setAnswered(original->id);
  }
  if (item.remindIfNoReplyAt)
    store_->saveReminder(item.messageID, accountID, item.subject, item.toSummary,
                         toUnixSeconds(*item.remindIfNoReplyAt));
  --sendingCount_;
  return original;
}

void Outbox::failed(const OutboxItem &failed, const QString &description) {
  OutboxItem item = failed;
  item.status = kFailed;
  item.error = description;
  store_->saveOutboxItem(item);
  log("send failed: " + description);
  --sendingCount_;
}

std::optional<OutboxItem> Outbox::cancel(const QString &id) {
  std::optional<OutboxItem> item = store_->outboxItem(id);
  if (!item || item->status == kSending) return std::nullopt;
  // Deleting only a row that is not being sent, and checking that one went,
  // keeps a cancel that races the tick from both sending and reopening.
  if (!store_->cancelOutboxItem(id)) return std::nullopt;
  return item;
}

}  // namespace quirn
