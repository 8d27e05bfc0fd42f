// The outbox: every message leaves through a stored row with a send time, so
// undo send, send later and a failed message waiting for Retry are one thing.
// The row's status is the only guard against sending twice: an item is marked
// "sending" in the store before its delivery starts, and only "pending" rows
// are picked up.
#include "accounts/account_store.h"
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"
#include "protocols/smtp_client.h"
#include "settings/compose_draft.h"
#include "store/mail_store.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace quirn {

namespace {

const QString kPending = QStringLiteral("pending");
const QString kSending = QStringLiteral("sending");
const QString kFailed = QStringLiteral("failed");
const QString kSendingToast = QStringLiteral("Sending…");

// A crash or quit while the server had the message leaves the row "sending":
// whether it went out is unknown, so it is shown for the user to check and
// retry, never resent on its own.
const QString kInterrupted =
    QStringLiteral("Sending was interrupted before the server confirmed it. Check Sent, then retry if needed.");

QFuture<void> deliver(const Account &account, const OutboxItem &item, const OutboxTransport &transport) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  QThreadPool::globalInstance()->start([promise, account, item, transport] {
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

void MailEngine::send(const Account &account, const MessageBuilder &builder, const std::optional<QDateTime> &sendAt,
                      bool remind, const std::optional<MailMessage> &repliedTo) {
  // A message whose addresses or identifiers would break out of their
  // header lines is refused here rather than altered on the way out.
  if (std::optional<QString> problem = builder.check()) {
    showError(QStringLiteral("Couldn't send “") + builder.subject + QStringLiteral("”: ") + *problem);
    return;
  }
  const QDateTime now = clock_.now();
  OutboxItem item;
  item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  item.account = account.id;
  item.raw = builder.build();
  item.recipients = envelope(builder);
  item.sendAt = sendAt.value_or(now.addSecs(services_->undoSendSeconds()));
  item.status = kPending;
  item.subject = builder.subject;
  item.toSummary = toSummaryOf(builder.to);
  if (remind) item.remindIfNoReplyAt = item.sendAt.addSecs(services_->reminderDays() * 86'400);
  item.messageID = builder.messageID;
  store().saveOutboxItem(item);
  if (repliedTo) replyOriginals_.insert(item.id, repliedTo->id);
  lastQueued_ = item.id;
  scheduleChange();

  if (sendAt) {
    showToast(QStringLiteral("Scheduled for ") + relativeDateText(*sendAt, now), QStringLiteral("calendar.badge.clock"),
              false, 3);
    return;
  }
  if (services_->undoSendSeconds() <= 0) return;
  showToast(kSendingToast, QStringLiteral("paperplane"), true, 6);
  const QString id = item.id;
  // Too late once the delivery began or ended: say so, as an applied move
  // does, instead of confirming an undo that did not happen.
  pushUndo(
      QStringLiteral("Send"),
      [this, id] {
        if (!cancelSend(id))
          showToast(QStringLiteral("Undo isn't available any more for that change"),
                    QStringLiteral("arrow.uturn.backward"), false, 3);
      },
      [] {});
}

QList<OutboxItem> MailEngine::outbox() {
  (void)revision();
  // Views ask at every revision on the GUI thread: the listing comes from
  // the index alone, without the queued messages' bytes.
  if (outboxPrepared_ != &store()) prepareOutbox();
  const QDateTime beyond = clock_.now().addSecs(services_->undoSendSeconds() + 2);
  QList<OutboxItem> out = store().outboxListing(kPending, toUnixSeconds(beyond));
  out += store().outboxListing(kFailed);
  return out;
}

qint64 MailEngine::scheduledCount() {
  if (outboxPrepared_ != &store()) prepareOutbox();
  return store().outboxCount(kPending, toUnixSeconds(clock_.now().addSecs(60)));
}

void MailEngine::retrySend(const QString &outboxID) {
  // A row being delivered stays as it is: setting it back to pending would
  // let the next tick send it a second time.
  if (store().rescheduleOutboxItem(outboxID, toUnixSeconds(clock_.now()))) scheduleChange();
}

void MailEngine::prepareOutbox() {
  outboxPrepared_ = &store();
  // The due-item query, the listing and the count then read the index
  // alone: the rows, whose message bytes come before the status, are not
  // touched while nothing is due.
  store().ensureOutboxIndex();
  for (OutboxItem item : store().outbox(kSending)) {
    item.status = kFailed;
    item.error = kInterrupted;
    store().saveOutboxItem(item);
    log("send interrupted: " + item.id);
  }
}

void MailEngine::processOutbox() {
  if (outboxPrepared_ != &store()) prepareOutbox();
  const QDateTime now = clock_.now();
  for (OutboxItem item : store().dueOutboxItems(toUnixSeconds(now))) {
    auto account = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account &a) { return a.id == item.account; });
    if (account == accounts_.end()) continue;
    // The conditional update is the claim: a row that was cancelled or
    // claimed meanwhile yields no id and is left alone.
    if (!store().claimOutboxItem(item.id)) continue;
    item.status = kSending;
    ++sendingCount_;
    emit sendingCountChanged();
    std::optional<QString> repliedTo;
    if (replyOriginals_.contains(item.id)) repliedTo = replyOriginals_.take(item.id);
    const Account acct = *account;
    whenFinished(deliver(acct, item, outboxTransport_), this, [this, item, acct, repliedTo](std::exception_ptr error) {
      if (error)
        failSend(item, errorText(error));
      else
        finishSend(item, acct, repliedTo);
    });
  }
}

void MailEngine::finishSend(const OutboxItem &item, const Account &account, const std::optional<QString> &repliedTo) {
  store().deleteOutboxItem(item.id);
  if (!providerSavesSentMail(account)) {
    if (auto s = syncer(account.id)) {
      // A failed Sent copy is not the send's failure: the message went out.
      whenFinished(s->appendMessage(item.raw, FolderRole::sent, {QStringLiteral("\\Seen")}), this,
                   [accountID = account.id](std::exception_ptr error) {
                     if (error) log("sent copy not filed for " + accountID + ": " + errorText(error));
                   });
    }
  }
  if (repliedTo) {
    if (std::optional<MailMessage> m = store().message(*repliedTo)) {
      store().setAnswered(m->id);
      onServer({*m}, QStringLiteral("\\Answered"), true);
    }
  }
  if (item.remindIfNoReplyAt) {
    store().saveReminder(item.messageID, account.id, item.subject, item.toSummary,
                         toUnixSeconds(*item.remindIfNoReplyAt));
  }
  if (toast_ && toast_->text == kSendingToast) showToast(QStringLiteral("Sent"), QStringLiteral("checkmark.circle"), false, 3);
  const QString accountID = account.id;
  QMetaObject::invokeMethod(
      this,
      [this, accountID] {
        if (auto s = syncer(accountID)) s->poke();
      },
      Qt::QueuedConnection);
  --sendingCount_;
  emit sendingCountChanged();
  scheduleChange();
}

void MailEngine::failSend(const OutboxItem &failed, const QString &description) {
  OutboxItem item = failed;
  item.status = kFailed;
  item.error = description;
  store().saveOutboxItem(item);
  showToast(QStringLiteral("Couldn't send “") + item.subject + QStringLiteral("”: ") + description,
            QStringLiteral("exclamationmark.triangle"), false, 3);
  log("send failed: " + description);
  --sendingCount_;
  emit sendingCountChanged();
  scheduleChange();
}

bool MailEngine::cancelSend(const QString &outboxID) {
  std::optional<OutboxItem> item = store().outboxItem(outboxID);
  if (!item || item->status == kSending) return false;
  // Deleting only a row that is not being sent, and checking that one went,
  // keeps a cancel that races the tick from both sending and reopening.
  if (!store().cancelOutboxItem(outboxID)) return false;
  scheduleChange();
  reopenCancelledSend(*item);
  return true;
}

void MailEngine::reopenCancelledSend(const OutboxItem &item) {
  const ParsedMessage parsed = MIMEParser::read(item.raw);
  ComposeDraft draft;
  draft.id = QUuid::createUuid();
  draft.accountID = item.account;
  draft.to = MIMEParser::parseAddressList(parsed.headers.value(u"To").value_or(QString()));
  draft.cc = MIMEParser::parseAddressList(parsed.headers.value(u"Cc").value_or(QString()));
  draft.subject = MIMEParser::decodeEncodedWords(parsed.headers.value(u"Subject").value_or(QString()));
  draft.html = parsed.html.value_or(QString());
  draft.plain = parsed.text.value_or(QString());
  if (auto irt = parsed.headers.value(u"In-Reply-To")) draft.inReplyTo = irt->trimmed();
  draft.references = parsed.headers.value(u"References").value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  draft.attachments = parsed.attachments;
  if (replyOriginals_.contains(item.id)) draft.replyToMessageID = replyOriginals_.value(item.id);
  ComposeHooks::openComposeWindow(draft);
  showToast(QStringLiteral("Sending cancelled"), QStringLiteral("arrow.uturn.backward"), false, 3);
}

}  // namespace quirn

namespace quirn {

QFuture<void> AccountSyncHandle::appendMessage(const QByteArray &, FolderRole, const QStringList &) {
  return failedFuture<void>(MailNetError::server(QStringLiteral("This account can't file messages on its server.")));
}

}  // namespace quirn
