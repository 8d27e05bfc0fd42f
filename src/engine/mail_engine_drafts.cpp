// Drafts go to the server's Drafts folder (the local copy arrives with the
// next pass); reply reminders fire from the reminders table.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "protocols/message_builder.h"
#include "store/mail_store.h"

namespace quirn {

// Builds a draft and hands it to the account's sync handle for appending, then reports the outcome
// later through a toast or error and the optional callbacks. A true return means only that the
// append was started; false means the account has no handle, and neither callback will run. The
// reminder check works from the store alone and notifies for due messages without a counted reply.
bool MailEngine::saveDraft(const Account &account, const MessageBuilder &builder,
                           std::function<void(const QString &)> failed, std::function<void()> saved) {
  std::shared_ptr<AccountSyncHandle> sync = syncer(account.id);
  if (!sync) return false;
  const QByteArray raw = builder.build();
  whenFinished(sync->appendMessage(raw, FolderRole::drafts, {QStringLiteral("\\Draft"), QStringLiteral("\\Seen")}), this,
               [this, sync, failed, saved](std::exception_ptr error) {
                 if (error) {
                   const QString text = errorText(error);
                   showError(text);
                   if (failed) failed(text);
                   return;
                 }
                 showToast(QStringLiteral("Draft saved"), QStringLiteral("doc"), false, 3);
                 if (saved) saved();
                 sync->poke();
               });
  return true;
}

void MailEngine::checkReminders() {
  MailStore &s = store();
  const auto due = s.dueReminders(toUnixSeconds(clock_.now()));
  for (const auto &[messageID, subject, toSummary] : due) {
    // Marked before the reply count is looked at, so a reminder skipped below for an answered
    // message is closed as well.
    s.markReminderDone(messageID);
    const std::optional<qint64> replies = s.replyCount(messageID);
    // A missing count is treated like 0 and still notifies; a count of 2 skips.
    if (replies && *replies > 0) continue;
    services_->postNotification(QStringLiteral("No reply yet"),
                                toSummary + QStringLiteral(" hasn't answered “") + subject + QStringLiteral("”."),
                                s.messageRowID(messageID));
  }
}

}  // namespace quirn
