// Drafts go to the server's Drafts folder (the local copy arrives with the
// next pass); reply reminders fire from the reminders table.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "protocols/message_builder.h"
#include "store/mail_store.h"

namespace quirn {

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
  const auto due = s.queryReminders(QStringLiteral("SELECT * FROM reminders WHERE done=0 AND remind_at <= ?"),
                                    {toUnixSeconds(clock_.now())});
  for (const auto &[messageID, subject, toSummary] : due) {
    s.run(QStringLiteral("UPDATE reminders SET done=1 WHERE message_id=?"), {messageID});
    // The id is matched literally inside References: % and _ in a
    // Message-ID are ordinary characters, not wildcards.
    const QList<qint64> replies = s.queryInt64s(
        QStringLiteral("SELECT COUNT(*) FROM messages WHERE (in_reply_to=? OR refs LIKE ? ESCAPE '\\') AND "
                       "folder_role != 'sent'"),
        {messageID, QStringLiteral("%") + MailStore::escapeLike(messageID) + QStringLiteral("%")});
    if (!replies.isEmpty() && replies.first() > 0) continue;
    services_->postNotification(QStringLiteral("No reply yet"),
                                toSummary + QStringLiteral(" hasn't answered “") + subject + QStringLiteral("”."));
  }
}

}  // namespace quirn
