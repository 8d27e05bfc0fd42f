// Decoders, statistics, attachment lists and account removal.

#include "store/mail_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <sqlite3.h>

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
  // One pass over the period's inbox rows, grouped here: a GROUP BY
  // lower(from_addr) sorts every row through a temporary b-tree, which costs
  // more than the scan on a year of a large inbox. Rows are grouped by their
  // address bytes first (no text conversion per row), then the groups by
  // the address with A-Z folded, as SQLite's lower() folds; the name is the
  // largest in UTF-8 byte order, as its MAX() of text.
  struct Group {
    int count = 0, unread = 0;
    bool bulk = false, unsubscribe = false, named = false;
    double last = 0;
    QByteArray name;
  };
  const auto merge = [](Group &into, const Group &g) {
    into.count += g.count;
    into.unread += g.unread;
    into.bulk = into.bulk || g.bulk;
    into.unsubscribe = into.unsubscribe || g.unsubscribe;
    if (into.count == g.count || g.last > into.last) into.last = g.last;
    if (g.named && (!into.named || g.name > into.name)) {
      into.name = g.name;
      into.named = true;
    }
  };
  QHash<QByteArray, Group> exact;
  queryRows(QStringLiteral("SELECT from_addr, from_name, seen, is_bulk, list_unsub IS NOT NULL, date "
                           "FROM messages WHERE ") +
                where + QStringLiteral(" AND folder_role='inbox' AND date > ") + sqlNumber(since),
            values, [&](const Row &r) {
              sqlite3_stmt *st = r.statement();
              const auto text = [st](int i) {
                // The pointer first: sqlite3_column_bytes after it gives its length.
                const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                return QByteArray::fromRawData(p, sqlite3_column_bytes(st, i));
              };
              const QByteArray addr = text(0);
              auto it = exact.find(addr);
              if (it == exact.end()) it = exact.insert(QByteArray(addr.constData(), addr.size()), Group{});
              Group &g = *it;
              Group one;
              one.count = 1;
              one.unread = sqlite3_column_int64(st, 2) == 0 ? 1 : 0;
              one.bulk = sqlite3_column_int64(st, 3) != 0;
              one.unsubscribe = sqlite3_column_int64(st, 4) != 0;
              one.last = sqlite3_column_double(st, 5);
              if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
                const QByteArray name = text(1);
                if (!g.named || name > g.name) {
                  g.name = QByteArray(name.constData(), name.size());
                  g.named = true;
                }
              }
              one.named = false;
              merge(g, one);
            });
  QHash<QByteArray, Group> folded;
  for (auto it = exact.cbegin(); it != exact.cend(); ++it) {
    QByteArray key = it.key();
    for (char &c : key)
      if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    merge(folded[key], *it);
  }
  QList<SenderStat> out;
  for (auto it = folded.cbegin(); it != folded.cend(); ++it) {
    if (it->count < 2) continue;
    SenderStat s;
    s.email = QString::fromUtf8(it.key());
    if (it->named) s.name = QString::fromUtf8(it->name);
    s.count = it->count;
    s.unread = it->unread;
    s.bulk = it->bulk;
    s.canUnsubscribe = it->unsubscribe;
    s.last = fromUnixSeconds(it->last);
    out << s;
  }
  // Ties go to the latest mail, then the address: the groups come in hash
  // order, which differs between reads, and the limit cuts among them.
  std::sort(out.begin(), out.end(), [](const SenderStat &a, const SenderStat &b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.last != b.last) return a.last > b.last;
    return a.email < b.email;
  });
  if (out.size() > limit) out.resize(std::max(limit, 0));
  return out;
}

QList<MailStore::FileItem> MailStore::files(const QString &where, const QString &filter, int limit,
                                            const QList<Value> &values) {
  QList<FileItem> all;
  // Newest first through the partial index of rows with attachment names
  // once it is made: without statistics the planner takes the account index
  // and sorts every row of the accounts (half a second at 100,000 rows).
  const bool indexed = !queryColumn(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND "
                                                   "name='idx_engine_files'"),
                                    {}, "name")
                            .isEmpty();
  queryRows(QStringLiteral("SELECT id, attach_names, from_name, from_addr, subject, date FROM messages") +
                (indexed ? QStringLiteral(" INDEXED BY idx_engine_files") : QString()) + QStringLiteral("\nWHERE ") +
                where +
                QStringLiteral(" AND attach_names IS NOT NULL AND folder_role NOT IN ('trash','spam')\n"
                               "ORDER BY date DESC LIMIT ") +
                QString::number(limit),
            values, [&](const Row &r) { all << decodeFileItems(r); });
  return matchingFiles(all, filter);
}

QList<MailStore::FileItem> MailStore::matchingFiles(const QList<FileItem> &newestFirst, const QString &filter) {
  QSet<QString> seen;
  QList<FileItem> out;
  const QString f = filter.trimmed().toLower();
  for (const FileItem &item : newestFirst) {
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
