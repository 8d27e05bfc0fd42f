// The outbox and the reminders of sent mail that waits for an answer.

#include "store/mail_store.h"

namespace quirn {

// ---- Outbox ------------------------------------------------------------------------------

bool MailStore::saveOutboxItem(const OutboxItem &o) {
  // A row with the same id is replaced whole, so the item must carry every field. One that came
  // from outboxListing was read without `raw`, and saving it here would overwrite the stored
  // message bytes. An item with no reminder gets NULL in remind_at.
  return run(QStringLiteral("INSERT OR REPLACE INTO outbox(id, account, raw, rcpts, send_at, status, error, subject, "
                            "to_summary, remind_at, message_id)\nVALUES(?,?,?,?,?,?,?,?,?,?,?)"),
             {o.id, o.account, Value::blob(o.raw), o.recipients.join(QLatin1Char(',')), toUnixSeconds(o.sendAt),
              o.status, o.error, o.subject, o.toSummary,
              Value::real(o.remindIfNoReplyAt ? std::optional(toUnixSeconds(*o.remindIfNoReplyAt)) : std::nullopt),
              o.messageID});
}

QList<OutboxItem> MailStore::outbox(const std::optional<QString> &status) {
  QList<Value> args;
  if (status) args << *status;
  // Without a status the condition becomes 1=1, which holds for every row, so the ORDER BY can
  // follow in both forms and args stays empty to match.
  return query<OutboxItem>(QStringLiteral("SELECT * FROM outbox WHERE ") +
                               (status ? QStringLiteral("status=?") : QStringLiteral("1=1")) +
                               QStringLiteral(" ORDER BY send_at"),
                           args, [](const Row &r) { return std::optional(decodeOutboxItem(r)); });
}

std::optional<OutboxItem> MailStore::outboxItem(const QString &id) {
  const QList<OutboxItem> found = query<OutboxItem>(QStringLiteral("SELECT * FROM outbox WHERE id=?"), {id},
                                                    [](const Row &r) { return std::optional(decodeOutboxItem(r)); });
  if (found.isEmpty()) return std::nullopt;
  return found.first();
}

namespace {

// Every column but `raw`, all of them in the listing index.
const char *const kOutboxListColumns = "id, account, rcpts, send_at, status, error, subject, to_summary, remind_at, "
                                       "message_id";

}  // namespace

QList<OutboxItem> MailStore::outboxListing(const QString &status, std::optional<double> sendAfter) {
  // Values bind by position: the status must stay first, and the time is added only together with
  // its placeholder.
  QList<Value> args{status};
  QString sql = QStringLiteral("SELECT ") + QLatin1String(kOutboxListColumns) +
                QStringLiteral(" FROM outbox WHERE status=?");
  if (sendAfter) {
    sql += QStringLiteral(" AND send_at > ?");
    args << *sendAfter;
  }
  sql += QStringLiteral(" ORDER BY send_at");
  return query<OutboxItem>(sql, args, [](const Row &r) { return std::optional(decodeOutboxItem(r)); });
}

qint64 MailStore::outboxCount(const QString &status, double sendAfter) {
  const QList<qint64> n =
      queryInt64s(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE status=? AND send_at > ?"), {status, sendAfter});
  // COUNT gives one row even when nothing matches, so an empty list means the query brought no
  // result; that reads as 0 too.
  return n.isEmpty() ? 0 : n.first();
}

bool MailStore::ensureOutboxIndex() {
  // The first form held only the status and the send time.
  exec(QStringLiteral("DROP INDEX IF EXISTS idx_engine_outbox_due"));
  // The equality column leads, then send_at for the range and the order, then the rest of
  // kOutboxListColumns, so a listing is read from the index without touching `raw`. A column added
  // to that list must be added here under a new index name, because IF NOT EXISTS keeps an
  // existing index as it is.
  return exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_outbox_listing ON outbox(status, send_at, id, account, "
                             "rcpts, error, subject, to_summary, remind_at, message_id)"));
}

bool MailStore::rescheduleOutboxItem(const QString &id, double sendAt) {
  // RETURNING yields the id only if a row changed, so false covers both an unknown id and an item
  // being sent. Other states go back to pending.
  return !queryIDs(QStringLiteral("UPDATE outbox SET send_at=?, status='pending' WHERE id=? AND status!='sending' "
                                  "RETURNING id"),
                   {sendAt, id})
              .isEmpty();
}

QList<OutboxItem> MailStore::dueOutboxItems(double now) {
  // Runs every second, so the rows still waiting (and their message bytes)
  // are not read at all.
  return query<OutboxItem>(
      QStringLiteral("SELECT * FROM outbox WHERE status='pending' AND send_at <= ? ORDER BY send_at"), {now},
      [](const Row &r) { return std::optional(decodeOutboxItem(r)); });
}

bool MailStore::claimOutboxItem(const QString &id) {
  // Test and change are one statement, so of two callers claiming the same item only one gets
  // true. From then on rescheduleOutboxItem and cancelOutboxItem refuse it.
  return !queryIDs(QStringLiteral("UPDATE outbox SET status='sending' WHERE id=? AND status='pending' RETURNING id"),
                   {id})
              .isEmpty();
}

bool MailStore::deleteOutboxItem(const QString &id) {
  // Removes the item in any state, also while it is 'sending', where cancelOutboxItem would leave
  // it.
  return run(QStringLiteral("DELETE FROM outbox WHERE id=?"), {id});
}

bool MailStore::cancelOutboxItem(const QString &id) {
  return !queryIDs(QStringLiteral("DELETE FROM outbox WHERE id=? AND status!='sending' RETURNING id"), {id}).isEmpty();
}

// ---- Reminders -------------------------------------------------------------------------

bool MailStore::saveReminder(const QString &messageID, const QString &account, const QString &subject,
                             const QString &toSummary, double remindAt) {
  // Saving again for the same message replaces its time and sets done back to 0, so a finished
  // reminder becomes active again.
  return run(QStringLiteral("INSERT OR REPLACE INTO reminders(message_id, account, subject, to_summary, remind_at, "
                            "done) VALUES(?,?,?,?,?,0)"),
             {messageID, account, subject, toSummary, remindAt});
}

QList<std::tuple<QString, QString, QString>> MailStore::dueReminders(double now) {
  // Reading changes nothing: a due reminder comes back on each call until markReminderDone sets
  // its flag.
  return queryReminders(QStringLiteral("SELECT * FROM reminders WHERE done=0 AND remind_at <= ?"), {now});
}

bool MailStore::markReminderDone(const QString &messageID) {
  return run(QStringLiteral("UPDATE reminders SET done=1 WHERE message_id=?"), {messageID});
}

}  // namespace quirn
