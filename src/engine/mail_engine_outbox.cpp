// Sending: the engine's side of the outbox (toasts, undo, the Sent copy and
// the answered mark on the server).
#include "accounts/account_store.h"
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"
#include "settings/compose_draft.h"
#include "store/mail_store.h"

#include <algorithm>

namespace quirn {

namespace {

// Queues outgoing mail, delivers what is due and follows each result through to the toasts, the
// Sent copy and the answered mark. send() stores an item with a due time; processOutbox() claims
// items once due, and each delivery ends in finishSend() or failSend(). cancelSend() takes an item
// back, if the queue still allows it, and reopens it as a draft. The text below doubles as a
// marker by which finishSend() recognises its own toast.
const QString kSendingToast = QStringLiteral("Sending…");

}  // namespace

bool MailEngine::send(const Account &account, const MessageBuilder &builder, const std::optional<QDateTime> &sendAt,
                      bool remind, const std::optional<MailMessage> &repliedTo) {
  // A message whose addresses or identifiers would break out of their
  // header lines is refused here rather than altered on the way out.
  if (std::optional<QString> problem = builder.check()) {
    showError(QStringLiteral("Couldn't send “") + builder.subject + QStringLiteral("”: ") + *problem);
    return false;
  }
  const QDateTime now = clock_.now();
  // The undo period is just a due time in the future: with 10 seconds, a message sent at 12:00:00
  // falls due at 12:00:10. An explicit sendAt gets no extra delay.
  const QDateTime due = sendAt.value_or(now.addSecs(services_->undoSendSeconds()));
  std::optional<QDateTime> remindAt;
  // Counted from the due time rather than from now, so a scheduled message gets its full waiting
  // period. Three days add 259,200 seconds.
  if (remind) remindAt = due.addSecs(services_->reminderDays() * 86'400);
  const std::optional<OutboxItem> item = sendQueue().queue(account, builder, due, remindAt, repliedTo);
  if (!item) {
    showError(QStringLiteral("Couldn't send “") + builder.subject + QStringLiteral("”: it could not be saved for sending."));
    return false;
  }
  scheduleChange();

  if (sendAt) {
    showToast(QStringLiteral("Scheduled for ") + relativeDateText(*sendAt, now), QStringLiteral("calendar.badge.clock"),
              false, 3);
    return true;
  }
  // Without an undo period the message is due at once, so no undo is offered.
  if (services_->undoSendSeconds() <= 0) return true;
  showToast(kSendingToast, QStringLiteral("paperplane"), true, 6);
  const QString id = item->id;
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
  return true;
}

QList<OutboxItem> MailEngine::outbox() {
  (void)revision();
  // With a 10 second undo period the time passed is 12 seconds ahead, just beyond the due time of
  // a message sent this instant.
  return sendQueue().listing(clock_.now().addSecs(services_->undoSendSeconds() + 2));
}

qint64 MailEngine::scheduledCount() {
  // The 60 second margin keeps a message due in 30 seconds out of the number, while one due in an
  // hour counts.
  return sendQueue().pendingCountAfter(clock_.now().addSecs(60));
}

void MailEngine::retrySend(const QString &outboxID) {
  if (sendQueue().retry(outboxID, clock_.now())) scheduleChange();
}

void MailEngine::processOutbox() {
  Outbox &queue = sendQueue();
  for (OutboxItem item : queue.due(clock_.now())) {
    auto account = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account &a) { return a.id == item.account; });
    // An item whose account is gone is passed over before the claim, so it isn't marked as being
    // sent.
    if (account == accounts_.end()) continue;
    // Delivery starts only after a successful claim.
    if (!queue.claim(item)) continue;
    emit sendingCountChanged();
    const std::optional<QString> repliedTo = queue.takeReplyOriginal(item.id);
    // Copied because accounts_ may change before the delivery finishes, which would leave the
    // iterator dangling.
    const Account acct = *account;
    whenFinished(queue.deliver(acct, item), this, [this, item, acct, repliedTo](std::exception_ptr error) {
      if (error)
        failSend(item, errorText(error));
      else
        finishSend(item, acct, repliedTo);
    });
  }
}

void MailEngine::finishSend(const OutboxItem &item, const Account &account, const std::optional<QString> &repliedTo) {
  const std::optional<MailMessage> original = sendQueue().sent(item, account.id, repliedTo);
  // A provider that files sent mail itself would otherwise end up with two copies.
  if (!providerSavesSentMail(account)) {
    if (auto s = syncer(account.id)) {
      // A failed Sent copy is not the send's failure: the message went out.
      whenFinished(s->appendMessage(item.raw, FolderRole::sent, {QStringLiteral("\\Seen")}), this,
                   [accountID = account.id](std::exception_ptr error) {
                     if (error) log("sent copy not filed for " + accountID + ": " + errorText(error));
                   });
    }
  }
  if (original) onServer({*original}, QStringLiteral("\\Answered"), true);
  // Replaces the toast only while it still shows the sending text, so a newer message to the user
  // isn't overwritten.
  if (toast_ && toast_->text == kSendingToast) showToast(QStringLiteral("Sent"), QStringLiteral("checkmark.circle"), false, 3);
  const QString accountID = account.id;
  // Queued so that the poke runs after this method has returned. The syncer is looked up again
  // then, as the account may have stopped in between.
  QMetaObject::invokeMethod(
      this,
      [this, accountID] {
        if (auto s = syncer(accountID)) s->poke();
      },
      Qt::QueuedConnection);
  emit sendingCountChanged();
  scheduleChange();
}

void MailEngine::failSend(const OutboxItem &item, const QString &description) {
  sendQueue().failed(item, description);
  showToast(QStringLiteral("Couldn't send “") + item.subject + QStringLiteral("”: ") + description,
            QStringLiteral("exclamationmark.triangle"), false, 3);
  emit sendingCountChanged();
  scheduleChange();
}

bool MailEngine::cancelSend(const QString &outboxID) {
  const std::optional<OutboxItem> item = sendQueue().cancel(outboxID);
  // The undo action in send() turns this false into its too-late notice.
  if (!item) return false;
  scheduleChange();
  reopenCancelledSend(*item);
  return true;
}

Outbox &MailEngine::sendQueue() {
  // Set on each call, so the outbox works on the store that is current now.
  outbox_.setStore(&store());
  return outbox_;
}

// Rebuilds an editable draft from the raw message under a new id. An absent header gives an empty
// field, except In-Reply-To, which is left unset.
void MailEngine::reopenCancelledSend(const OutboxItem &item) {
  const ParsedMessage parsed = MIMEParser::read(item.raw);
  ComposeDraft draft;
  draft.id = QUuid::createUuid();
  draft.accountID = item.account;
  draft.to = MIMEParser::parseAddressList(parsed.headers.value(u"To").value_or(QString()));
  draft.cc = MIMEParser::parseAddressList(parsed.headers.value(u"Cc").value_or(QString()));
  // Non-ASCII subjects travel as encoded words and must be decoded before they are edited.
  draft.subject = MIMEParser::decodeEncodedWords(parsed.headers.value(u"Subject").value_or(QString()));
  draft.html = parsed.html.value_or(QString());
  draft.plain = parsed.text.value_or(QString());
  if (auto irt = parsed.headers.value(u"In-Reply-To")) draft.inReplyTo = irt->trimmed();
  draft.references = parsed.headers.value(u"References").value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  draft.attachments = parsed.attachments;
  if (outbox_.replyOriginals().contains(item.id)) draft.replyToMessageID = outbox_.replyOriginals().value(item.id);
  ComposeHooks::openComposeWindow(draft);
  showToast(QStringLiteral("Sending cancelled"), QStringLiteral("arrow.uturn.backward"), false, 3);
}

}  // namespace quirn

namespace quirn {

// Fails through the future instead of throwing, so finishSend() logs it like any other Sent copy
// that couldn't be filed.
QFuture<void> AccountSyncHandle::appendMessage(const QByteArray &, FolderRole, const QStringList &) {
  return failedFuture<void>(MailNetError::server(QStringLiteral("This account can't file messages on its server.")));
}

}  // namespace quirn
