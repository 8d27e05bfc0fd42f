// List queries, counts, search and the hidden-id table.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "engine/mailbox_queries.h"
#include "store/mail_store.h"

#include <QPromise>

#include <algorithm>

namespace quirn {

QStringList MailEngine::enabledAccountIDs() const {
  QStringList ids;
  for (const Account &a : accounts_)
    if (a.enabled) ids << a.id;
  return ids;
}

MailboxQueryContext MailEngine::queryContext() {
  MailboxQueryContext ctx;
  ctx.enabledAccounts = enabledAccountIDs();
  for (const Account &a : accounts_) ctx.ownAddresses << a.allAddresses();
  ctx.now = toUnixSeconds(clock_.now());
  ctx.hideSome = !hidden_.isEmpty();
  if (ctx.hideSome && !hiddenTableReady_) hide({});
  return ctx;
}

QString MailEngine::hiddenFilterSQL() {
  if (hidden_.isEmpty()) return {};
  if (!hiddenTableReady_) hide({});
  return MailboxQueries::hiddenClause();
}

// The hidden set is mirrored in a temporary table so that a filter over tens
// of thousands of ids stays one indexed lookup per row, and no id (which
// holds the account id and folder path) is spliced into SQL text.
void MailEngine::hide(const QStringList &ids) {
  MailStore &s = store();
  if (!hiddenTableReady_) {
    hiddenTableReady_ = s.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS hidden_ids(id TEXT PRIMARY KEY)"));
    s.exec(QStringLiteral("DELETE FROM temp.hidden_ids"));
    QStringList all(hidden_.begin(), hidden_.end());
    if (!all.isEmpty()) {
      MailStore::Transaction tx(s);
      for (const QString &id : all) s.run(QStringLiteral("INSERT OR IGNORE INTO temp.hidden_ids(id) VALUES(?)"), {id});
      tx.commit();
    }
  }
  if (ids.isEmpty()) return;
  MailStore::Transaction tx(s);
  for (const QString &id : ids) {
    hidden_.insert(id);
    s.run(QStringLiteral("INSERT OR IGNORE INTO temp.hidden_ids(id) VALUES(?)"), {id});
  }
  tx.commit();
}

void MailEngine::unhide(const QStringList &ids) {
  if (ids.isEmpty()) return;
  MailStore &s = store();
  MailStore::Transaction tx(s);
  for (const QString &id : ids) {
    hidden_.remove(id);
    if (hiddenTableReady_) s.run(QStringLiteral("DELETE FROM temp.hidden_ids WHERE id=?"), {id});
  }
  tx.commit();
}

QList<MailMessage> MailEngine::messages(const Mailbox &mailbox, const std::optional<QString> &account, int limit) {
  const auto filter = MailboxQueries::listFilter(mailbox, account, queryContext());
  if (!filter) return {};
  if (MailboxQueries::listsMessages(mailbox)) return store().messages(filter->sql, filter->values, limit);
  return threadPage(*filter, limit);
}

// The newest `limit` conversations of a view. Grouping every row of a large
// inbox to keep a page of it costs a scan of the whole folder role; instead
// the rows are read newest first until `limit` conversations have shown up
// (the order of first appearance is the order of their newest message), and
// only those conversations are grouped, through the thread index. Rows
// without a thread id form one conversation, as in a plain GROUP BY.
QList<MailMessage> MailEngine::threadPage(const SQLFilter &f, int limit) {
  if (limit <= 0) return {};
  QStringList threads;
  bool nullThread = false;
  for (qint64 window = std::max(limit * 2, 64);; window *= 4) {
    QSet<QString> seen;
    threads.clear();
    nullThread = false;
    qint64 rows = 0;
    store().queryRowsWhile(MailboxQueries::pageScanSQL(f, window), f.values, [&](const MailStore::Row &r) {
      ++rows;
      const std::optional<QString> t = r.stringAt(0);
      if (!t) {
        nullThread = true;
      } else if (!seen.contains(*t)) {
        seen.insert(*t);
        threads << *t;
      }
      return threads.size() + (nullThread ? 1 : 0) < limit;
    });
    if (threads.size() + (nullThread ? 1 : 0) >= limit || rows < window) break;
  }
  if (threads.isEmpty() && !nullThread) return {};
  QList<MailStore::Value> values{MailboxQueries::jsonArray(threads)};
  values += f.values;
  QList<MailMessage> page =
      store().messagesForSQL(MailboxQueries::pageGroupSQL(f, limit, nullThread), values);
  // The join hands the rows over in the page's order; should a later SQLite
  // plan it otherwise, the order is restored here.
  const auto newerFirst = [](const MailMessage &a, const MailMessage &b) { return a.date > b.date; };
  if (!std::is_sorted(page.begin(), page.end(), newerFirst)) std::stable_sort(page.begin(), page.end(), newerFirst);
  return page;
}

qint64 MailEngine::count(const Mailbox &mailbox, bool unreadOnly, const std::optional<QString> &account) {
  using M = MailboxQueries::CountMethod;
  switch (MailboxQueries::countMethod(mailbox)) {
    case M::viaList:
      return messages(mailbox, account, 200).size();
    case M::scheduled:
      return scheduledCount();
    case M::none:
      return 0;
    case M::threads:
    case M::snoozedMessages:
      break;
  }
  const auto statement = MailboxQueries::countStatement(mailbox, unreadOnly, account, queryContext());
  if (!statement) return 0;
  const QList<qint64> n = store().queryInt64s(statement->sql, statement->values);
  return n.isEmpty() ? 0 : n.first();
}

namespace {

QList<MailMessage> firstPerThread(const QList<MailMessage> &rows) {
  QList<MailMessage> out;
  QSet<QString> seen;
  for (const MailMessage &m : rows) {
    if (seen.contains(m.threadID)) continue;
    seen.insert(m.threadID);
    out << m;
  }
  return out;
}

}  // namespace

QList<MailMessage> MailEngine::search(const QString &query) { return firstPerThread(store().search(query, 200)); }

namespace {

struct ServerSearchRun {
  QPromise<QList<MailMessage>> promise;
  QList<std::shared_ptr<AccountSyncHandle>> accounts;
  QString query;
  QStringList ids;
};

void finishServerSearch(MailEngine *engine, const std::shared_ptr<ServerSearchRun> &run) {
  engine->scheduleChange();
  QList<MailMessage> found;
  for (const QString &id : run->ids) {
    const QList<MailMessage> rows =
        engine->store().messagesForSQL(QStringLiteral("SELECT * FROM messages WHERE id=?"), {id});
    if (!rows.isEmpty()) found << rows.first();
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const MailMessage &a, const MailMessage &b) { return a.date > b.date; });
  run->promise.addResult(firstPerThread(found));
  run->promise.finish();
}

// One account after another; a failing account adds nothing.
void serverSearchStep(MailEngine *engine, std::shared_ptr<ServerSearchRun> run, int index) {
  if (index >= run->accounts.size()) {
    finishServerSearch(engine, run);
    return;
  }
  deliverTo<QStringList>(engine, run->accounts[index]->serverSearch(run->query, 40),
                         [engine, run, index](QFuture<QStringList> f) {
                           try {
                             f.waitForFinished();
                             if (f.resultCount() > 0) run->ids << f.result();
                           } catch (...) {
                           }
                           serverSearchStep(engine, run, index + 1);
                         });
}

}  // namespace

QFuture<QList<MailMessage>> MailEngine::serverSearch(const QString &query) {
  auto run = std::make_shared<ServerSearchRun>();
  run->promise.start();
  run->query = query;
  for (const auto &[id, s] : syncers_) run->accounts << s;
  QFuture<QList<MailMessage>> out = run->promise.future();
  serverSearchStep(this, run, 0);
  return out;
}

QList<MailMessage> MailEngine::threadMessages(const QString &threadID) {
  QList<MailMessage> rows = store().thread(threadID);
  rows.removeIf([this](const MailMessage &m) { return hidden_.contains(m.id); });
  return rows;
}

QMap<QString, QList<MailMessage>> MailEngine::groupByAccount(const QList<MailMessage> &messages) {
  QMap<QString, QList<MailMessage>> out;
  for (const MailMessage &m : messages) out[m.account] << m;
  return out;
}

QList<MailMessage> MailEngine::expand(const QList<MailMessage> &messages) {
  QList<MailMessage> out;
  for (const MailMessage &m : messages)
    out << store().messagesForSQL(QStringLiteral("SELECT ") + MailboxQueries::listColumns() +
                                      // Without statistics the planner would take the folder
                                      // index (two equalities) and read the whole folder.
                                      QStringLiteral(" FROM messages INDEXED BY idx_msg_thread WHERE thread_id=? AND "
                                                     "account=? AND folder=? ORDER BY date DESC LIMIT 500"),
                                  {m.threadID, m.account, m.folder});
  return out;
}

}  // namespace quirn
