// The rows the settings backup reads and adds: sender rules and snoozes by
// Message-ID (labels, pins and blocked senders are the store's own lists).

#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace quirn {

QList<QVariantMap> MailStore::senderRuleRows() {
  // In address order: rows stored in another order are the same backup.
  return querySenderRules(QStringLiteral("SELECT addr, category FROM sender_rules ORDER BY addr"));
}

QList<QVariantMap> MailStore::snoozesEndingAfter(double now) {
  if (missingListIndexes().contains(QStringLiteral("idx_backup_snoozes"))) {
    // Through the partial index on snooze_until ("IS NOT NULL" lets it
    // serve). Grouped by "+message_id" so the planner does not walk the
    // Message-ID index instead: that reads every row.
    return querySnoozes(QStringLiteral("SELECT message_id, snooze_until FROM messages "
                                       "WHERE snooze_until IS NOT NULL AND snooze_until > ? GROUP BY +message_id"),
                        {now});
  }
  // Read from idx_backup_snoozes alone, in its order (snoozed rows only, by
  // Message-ID and time), so no sort; a Message-ID's rows are neighbours and
  // the last, latest one stands for them. SQL's grouping costs as much again.
  QList<QVariantMap> rows = querySnoozes(QStringLiteral("SELECT message_id, snooze_until FROM messages "
                                                        "INDEXED BY idx_backup_snoozes "
                                                        "WHERE snooze_until IS NOT NULL AND snooze_until > ? "
                                                        "ORDER BY message_id, snooze_until"),
                                         {now});
  QList<QVariantMap> out;
  out.reserve(rows.size());
  const QString mid = QStringLiteral("mid");
  QString previous;
  for (QVariantMap &r : rows) {
    QString current = r.value(mid).toString();
    if (!out.isEmpty() && current == previous) out.last() = std::move(r);
    else out.append(std::move(r));
    previous = std::move(current);
  }
  return out;
}

bool MailStore::putLabel(const QString &name, const QString &color) {
  return run(QStringLiteral("INSERT OR REPLACE INTO labels(name, color) VALUES(?,?)"), {name, color});
}

bool MailStore::mergePin(const QString &addr, const std::optional<QString> &name) {
  return run(QStringLiteral("INSERT INTO pins(addr, name, position) VALUES(?, ?, "
                            "(SELECT COALESCE(MAX(position), -1) + 1 FROM pins)) "
                            "ON CONFLICT(addr) DO UPDATE SET name=excluded.name"),
             {addr, name});
}

bool MailStore::putSenderRule(const QString &addr, qint64 category) {
  return run(QStringLiteral("INSERT OR REPLACE INTO sender_rules(addr, category) VALUES(?,?)"), {addr, category});
}

bool MailStore::putBlocked(const QString &addr, const std::optional<QString> &name, double added) {
  return run(QStringLiteral("INSERT OR REPLACE INTO blocked(addr, name, added) VALUES(?,?,?)"), {addr, name, added});
}

qint64 MailStore::countWithMessageID(const QString &messageID) {
  const QList<qint64> n = queryInt64s(QStringLiteral("SELECT COUNT(*) FROM messages WHERE message_id=?"), {messageID});
  return n.isEmpty() ? 0 : n.first();
}

QSet<QString> MailStore::presentMessageIDs(const QStringList &messageIDs) {
  if (messageIDs.isEmpty()) return {};
  // The list goes in as one bound JSON array: a backup's waiting snoozes
  // number thousands, and a query each cost a statement preparation each.
  const QByteArray list = QJsonDocument(QJsonArray::fromStringList(messageIDs)).toJson(QJsonDocument::Compact);
  const QStringList found =
      queryColumn(QStringLiteral("SELECT DISTINCT message_id AS mid FROM messages WHERE message_id IN "
                                 "(SELECT value FROM json_each(?))"),
                  {QString::fromUtf8(list)}, "mid");
  return QSet<QString>(found.begin(), found.end());
}

bool MailStore::snoozeMessageID(const QString &messageID, double until) {
  // Rows that hold it already are left alone: a backup applied again
  // rewrites nothing.
  return run(QStringLiteral("UPDATE messages SET snooze_until=? WHERE message_id=? AND snooze_until IS NOT ?"),
             {until, messageID, until});
}

}  // namespace quirn
