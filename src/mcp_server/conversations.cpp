#include "mcp_server/conversations.h"

#include <QSet>

#include <algorithm>

namespace quirn {

QList<MailMessage> newestConversations(MailStore &store, const QString &condition,
                                       const QList<MailStore::Value> &values, int limit) {
  if (limit <= 0) return {};
  // Walking the matching rows newest first, a conversation first shows up at
  // its newest matching row; so the first `limit` distinct conversations met
  // are exactly the ones a GROUP BY ... ORDER BY MAX(date) DESC would rank
  // first. The walk reads one narrow column and stops early, where the
  // grouping would read and sort every matching row with its bodies.
  QList<std::optional<QString>> picked;
  QSet<QString> seen;
  bool nullSeen = false;
  qint64 offset = 0;
  qint64 batch = std::max<qint64>(qint64(limit) * 4, 64);
  for (;;) {
    qint64 rows = 0;
    const bool ok = store.queryRows(
        QStringLiteral("SELECT thread_id FROM messages WHERE ") + condition +
            QStringLiteral(" ORDER BY date DESC, rowid DESC LIMIT %1 OFFSET %2").arg(batch).arg(offset),
        values, [&](const MailStore::Row &row) {
          ++rows;
          if (picked.size() >= limit) return;
          const std::optional<QString> thread = row.stringAt(0);
          if (!thread) {
            if (!nullSeen) picked.append(std::nullopt);
            nullSeen = true;
          } else if (!seen.contains(*thread)) {
            seen.insert(*thread);
            picked.append(thread);
          }
        });
    if (!ok || picked.size() >= limit || rows < batch) break;
    offset += batch;
    batch *= 2;
  }
  if (picked.isEmpty()) return {};

  // The conversation query itself, over just those conversations, gives the
  // same rows and counts as over the whole mailbox. Without statistics the
  // planner would walk the folder index again; the thread index finds the
  // few conversations directly.
  QStringList marks;
  QList<MailStore::Value> bound;
  for (const std::optional<QString> &thread : picked) {
    if (thread) {
      marks << QStringLiteral("?");
      bound.append(MailStore::Value::text(thread));
    }
  }
  QString restriction;
  if (!marks.isEmpty()) restriction = QStringLiteral("thread_id IN (") + marks.join(u',') + u')';
  if (nullSeen)
    restriction = restriction.isEmpty() ? QStringLiteral("thread_id IS NULL")
                                        : u'(' + restriction + QStringLiteral(" OR thread_id IS NULL)");
  bound.append(values);
  return store.messagesForSQL(
      QStringLiteral("SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread "
                     "FROM messages INDEXED BY idx_msg_thread\nWHERE ") +
          restriction + QStringLiteral(" AND (") + condition +
          QStringLiteral(") GROUP BY thread_id ORDER BY maxdate DESC LIMIT %1").arg(limit),
      bound);
}

} // namespace quirn
