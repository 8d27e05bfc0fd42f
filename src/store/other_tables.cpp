// Decoders, statistics, attachment lists and account removal.

#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quirn {

namespace {

double nowSeconds() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

// ---- Decoders ------------------------------------------------------------------------

OutboxItem MailStore::decodeOutboxItem(const Row &r) {
  OutboxItem o;
  const QString empty(QLatin1String(""));
  o.id = r.string("id").value_or(empty);
  o.account = r.string("account").value_or(empty);
  o.raw = r.data("raw").value_or(QByteArray(""));
  o.recipients = r.string("rcpts").value_or(empty).split(QLatin1Char(','), Qt::SkipEmptyParts);
  o.sendAt = fromUnixSeconds(r.real("send_at").value_or(0));
  o.status = r.string("status").value_or(QStringLiteral("pending"));
  o.error = r.string("error");
  o.subject = r.string("subject").value_or(empty);
  o.toSummary = r.string("to_summary").value_or(empty);
  if (const auto t = r.real("remind_at")) o.remindIfNoReplyAt = fromUnixSeconds(*t);
  o.messageID = r.string("message_id").value_or(empty);
  return o;
}

MCPRequest MailStore::decodeMCPRequest(const Row &r) {
  MCPRequest q;
  q.id = r.int64("id");
  q.kind = r.string("kind").value_or(QString(""));
  q.created = fromUnixSeconds(r.real("created").value_or(0));
  if (const auto text = r.string("payload")) {
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (doc.isObject()) {
      QMap<QString, QString> payload;
      bool allText = true;
      const QJsonObject o = doc.object();
      for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString()) {
          allText = false;
          break;
        }
        payload.insert(it.key(), it.value().toString());
      }
      if (allText) q.payload = payload;
    }
  }
  return q;
}

MailStore::SenderStat MailStore::decodeSenderStat(const Row &r) {
  SenderStat s;
  s.email = r.string("addr").value_or(QString(""));
  s.name = r.string("name");
  s.count = int(r.int64("n"));
  s.unread = int(r.int64("unread"));
  s.bulk = r.int64("bulk") != 0;
  s.canUnsubscribe = r.int64("unsub") != 0;
  s.last = fromUnixSeconds(r.real("last").value_or(0));
  return s;
}

QList<MailStore::FileItem> MailStore::decodeFileItems(const Row &r) {
  QList<FileItem> out;
  const QStringList names = r.string("attach_names").value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (names.isEmpty()) return out;
  const QString id = r.string("id").value_or(QString(""));
  const QString from = r.string("from_name").value_or(r.string("from_addr").value_or(QString("")));
  const QString subject = r.string("subject").value_or(QString(""));
  const QDateTime date = fromUnixSeconds(r.real("date").value_or(0));
  for (const QString &n : names) out << FileItem{id, n, from, subject, date};
  return out;
}

// ---- Statistics and lists ------------------------------------------------------------------

QList<MailStore::SenderStat> MailStore::senderStats(const QString &where, int days, int limit,
                                                    const QList<Value> &values) {
  const double since = nowSeconds() - double(days) * 86400.0;
  return query<SenderStat>(
      QStringLiteral("SELECT lower(from_addr) AS addr, MAX(from_name) AS name, COUNT(*) AS n, SUM(seen=0) AS unread, "
                     "MAX(is_bulk) AS bulk,\n       MAX(list_unsub IS NOT NULL) AS unsub, MAX(date) AS last\n"
                     "FROM messages WHERE ") +
          where + QStringLiteral(" AND folder_role='inbox' AND date > ") + sqlNumber(since) +
          QStringLiteral("\nGROUP BY lower(from_addr) HAVING n >= 2 ORDER BY n DESC LIMIT ") + QString::number(limit),
      values, [](const Row &r) { return std::optional(decodeSenderStat(r)); });
}

QList<MailStore::FileItem> MailStore::files(const QString &where, const QString &filter, int limit,
                                            const QList<Value> &values) {
  QList<FileItem> all;
  queryRows(QStringLiteral("SELECT id, attach_names, from_name, from_addr, subject, date FROM messages\nWHERE ") +
                where +
                QStringLiteral(" AND attach_names IS NOT NULL AND folder_role NOT IN ('trash','spam')\n"
                               "ORDER BY date DESC LIMIT ") +
                QString::number(limit),
            values, [&](const Row &r) { all << decodeFileItems(r); });
  QSet<QString> seen;
  QList<FileItem> out;
  const QString f = filter.trimmed().toLower();
  for (const FileItem &item : all) {
    const QString key = item.name + QLatin1Char('|') + item.subject;
    if (seen.contains(key)) continue;
    seen.insert(key);
    if (!f.isEmpty() && !item.name.toLower().contains(f) && !item.from.toLower().contains(f) &&
        !item.subject.toLower().contains(f))
      continue;
    out << item;
  }
  return out;
}

// ---- Account removal -------------------------------------------------------------------------

void MailStore::deleteAccountData(const QString &account) {
  Transaction t(*this);
  // Full-text rows first, found through their messages' rowids; then any row
  // whose id begins with the account's prefix (compared exactly: LIKE would
  // treat % and _ in an account id as wildcards and ignore case).
  run(QStringLiteral("DELETE FROM fts WHERE rowid IN (SELECT rowid FROM messages WHERE account=?)"), {account});
  for (const char *table : {"messages", "folders", "outbox", "reminders"})
    run(QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE account=?"), {account});
  const QString prefix = account + QLatin1Char('|');
  run(QStringLiteral("DELETE FROM fts WHERE substr(id, 1, length(?1)) = ?1"), {prefix});
  t.commit();
}

}  // namespace quirn
