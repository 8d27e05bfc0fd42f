// List queries, counts, search and the hidden-id table.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "store/mailbox_queries.h"
#include "store/mail_store.h"

#include <QPromise>
#include <QSet>

#include <algorithm>

namespace quirn {

// Answers what a mailbox lists, how many messages it holds or has unread, and what a search finds.
// Most list and count methods first build a query context (enabled accounts, own addresses,
// current time, whether anything is hidden), from which MailboxQueries makes the filter or
// statement to run. Counts pass through a memo that is validated before it is read and cleared on
// a later turn of the event loop. Hidden ids live in hidden_ and are mirrored in a store table,
// which must be filled before a query filters on it.
QStringList MailEngine::enabledAccountIDs() const {
  QStringList ids;
  for (const Account &a : accounts_)
    if (a.enabled) ids << a.id;
  return ids;
}

MailboxQueryContext MailEngine::queryContext() {
  MailboxQueryContext ctx;
  ctx.enabledAccounts = enabledAccountIDs();
  // Disabled accounts contribute their addresses too, unlike the id list above.
  for (const Account &a : accounts_) ctx.ownAddresses << a.allAddresses();
  ctx.now = toUnixSeconds(clock_.now());
  ctx.hideSome = !hidden_.isEmpty();
  // The empty list hides nothing new; the call is made to fill the table from hidden_ before a
  // query with this context reads it.
  if (ctx.hideSome && !hiddenTableReady_) hide({});
  return ctx;
}

// An empty result means nothing is hidden, so the caller needs no filter.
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
  // The reset runs before the new ids join hidden_, so it writes the earlier ones and addHiddenIDs
  // adds the rest. While it reports failure the flag stays false, and the next call tries the
  // whole set again.
  if (!hiddenTableReady_) hiddenTableReady_ = s.resetHiddenIDs(QStringList(hidden_.begin(), hidden_.end()));
  if (ids.isEmpty()) return;
  for (const QString &id : ids) hidden_.insert(id);
  s.addHiddenIDs(ids);
}

void MailEngine::unhide(const QStringList &ids) {
  if (ids.isEmpty()) return;
  for (const QString &id : ids) hidden_.remove(id);
  // With no table ready there is nothing to delete: the next reset copies hidden_, which has
  // already lost these ids.
  if (hiddenTableReady_) store().removeHiddenIDs(ids);
}

QList<MailMessage> MailEngine::messages(const Mailbox &mailbox, const std::optional<QString> &account, int limit) {
  const MailboxQueryContext ctx = queryContext();
  if (MailboxQueries::listsMessages(mailbox)) {
    const auto filter = MailboxQueries::listFilter(mailbox, account, ctx);
    if (!filter) return {};
    return store().messages(filter->sql, filter->values, limit);
  }
  return keptPages_.page(store(), mailbox, account, ctx, limit);
}

// ---- Count memo ----------------------------------------------------------------

CountMemo &MailEngine::freshCountMemo(const MailboxQueryContext &ctx) {
  // The stamp gathers what a stored count depends on. Time is left out of it and handed to
  // validate on its own. If the store has no change stamp to give, the stamp stays empty and
  // validate gets nullopt.
  std::optional<CountMemo::Stamp> stamp;
  if (const std::optional<MailStore::ChangeStamp> changes = store().changeStamp())
    stamp = CountMemo::Stamp{&store(), revision_, *changes, ctx.enabledAccounts, ctx.ownAddresses, ctx.hideSome};
  countMemo_.validate(stamp, ctx.now);
  return countMemo_;
}

void MailEngine::rememberCount(const CountMemo::Key &key, qint64 n) {
  countMemo_.insert(key, n);
  // One queued clear serves all counts remembered before it runs, since the flag stays set until
  // then. A memo still empty after the insert has nothing to clear.
  if (countMemoDropPosted_ || countMemo_.isEmpty()) return;
  // Past this turn the clock may have passed a snooze's end or a window's
  // edge, which no stamp sees.
  countMemoDropPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        countMemoDropPosted_ = false;
        countMemo_.clear();
      },
      Qt::QueuedConnection);
}

// The answer is kept as 0 or 1 under the separate kind `any`, so it can't be mistaken for a count:
// a mailbox with 37 messages stores 1 here. A mailbox without a filter counts as empty, and that
// is remembered too.
bool MailEngine::hasMessages(const Mailbox &mailbox, const std::optional<QString> &account) {
  const MailboxQueryContext ctx = queryContext();
  CountMemo &memo = freshCountMemo(ctx);
  const CountMemo::Key key{CountMemo::What::any, mailbox, account};
  if (const std::optional<qint64> n = memo.find(key)) return *n != 0;
  const auto filter = MailboxQueries::listFilter(mailbox, account, ctx);
  const bool any = filter && MailboxQueries::hasRow(store(), mailbox, *filter);
  memo.noteMiss(key);
  rememberCount(key, any ? 1 : 0);
  return any;
}

QList<qint64> MailEngine::unreadLabelCounts(const QStringList &names, const std::optional<QString> &account) {
  const MailboxQueryContext ctx = queryContext();
  CountMemo &memo = freshCountMemo(ctx);
  QList<qint64> out(names.size(), 0);
  QStringList missing;
  // Positions in `out` of the names still to be read. For names A, B, C with B in the memo,
  // missing is {A, C} and at is {0, 2}, so the second value read lands in out[2].
  QList<qsizetype> at;
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (const std::optional<qint64> n = memo.find({CountMemo::What::unread, Mailbox::label(names[i]), account})) {
      out[i] = *n;
    } else {
      missing << names[i];
      at << i;
    }
  }
  if (missing.isEmpty()) return out;
  const QList<qint64> read = MailboxQueries::unreadLabelCounts(store(), missing, account, ctx);
  for (qsizetype k = 0; k < at.size(); ++k) {
    const CountMemo::Key key{CountMemo::What::unread, Mailbox::label(missing[k]), account};
    // value(k) yields 0 should the store return fewer numbers than were asked for.
    out[at[k]] = read.value(k);
    memo.noteMiss(key);
    rememberCount(key, read.value(k));
  }
  return out;
}

QList<qint64> MailEngine::inboxUnreadCounts(const QList<std::pair<Mailbox, std::optional<QString>>> &views) {
  const MailboxQueryContext ctx = queryContext();
  CountMemo &memo = freshCountMemo(ctx);
  QList<qint64> out(views.size(), 0);
  QList<MailboxQueries::InboxUnreadCount> counts;
  QList<qsizetype> at;
  for (qsizetype i = 0; i < views.size(); ++i) {
    const auto &[mailbox, account] = views[i];
    if (!MailboxQueries::isInboxUnreadCount(mailbox)) {
      // count() calls back into this method for views that isInboxUnreadCount accepts. Sending it
      // just the others keeps the two from calling each other without end.
      out[i] = count(mailbox, true, account);
    } else if (const std::optional<qint64> n = memo.find({CountMemo::What::unread, mailbox, account})) {
      out[i] = *n;
    } else {
      counts.push_back({mailbox, account});
      at << i;
    }
  }
  if (counts.isEmpty()) return out;
  const QList<qint64> read = MailboxQueries::inboxUnreadCounts(store(), counts, ctx);
  for (qsizetype k = 0; k < at.size(); ++k) {
    const CountMemo::Key key{CountMemo::What::unread, counts[k].mailbox, counts[k].account};
    out[at[k]] = read.value(k);
    memo.noteMiss(key);
    rememberCount(key, read.value(k));
  }
  return out;
}

// Counts unread rows within the first `limit` rows of each mailbox, not in the whole mailbox. The
// memo is bypassed; its keys hold no limit. Message lists are read and counted one by one, while
// the remaining filters are collected and answered by one call.
QList<qint64> MailEngine::unreadAmongNewest(const QList<Mailbox> &mailboxes, int limit,
                                            const std::optional<QString> &account) {
  QList<qint64> out(mailboxes.size(), 0);
  const MailboxQueryContext ctx = queryContext();
  QList<SQLFilter> pages;
  QList<qsizetype> paged;
  for (qsizetype i = 0; i < mailboxes.size(); ++i) {
    const auto filter = MailboxQueries::listFilter(mailboxes[i], account, ctx);
    // The entry keeps its initial 0, so results still line up with `mailboxes`.
    if (!filter) continue;
    if (MailboxQueries::listsMessages(mailboxes[i])) {
      const QList<MailMessage> rows = store().messages(filter->sql, filter->values, limit);
      out[i] = std::count_if(rows.cbegin(), rows.cend(), [](const MailMessage &m) { return !m.seen; });
      continue;
    }
    pages << *filter;
    paged << i;
  }
  const QList<qint64> counts = MailboxQueries::unreadPageHeads(store(), pages, limit);
  for (qsizetype k = 0; k < paged.size(); ++k) out[paged[k]] = counts.value(k);
  return out;
}

namespace {

// The inbox views whose unread counts the views of a revision ask for beside
// `mailbox` (the list's header, the filter's badge and items, the sidebar's
// inbox and tabs, the strip's accounts): every inbox view of its account, of
// all accounts and of each account. One pass over the unread inbox rows
// counts them all for about the cost of one.
QList<std::pair<Mailbox, std::optional<QString>>> inboxCompanions(const Mailbox &mailbox,
                                                                   const std::optional<QString> &account,
                                                                   const QStringList &enabled) {
  // The requested view must stay first, because count() returns element 0 of the result.
  QList<std::pair<Mailbox, std::optional<QString>>> views{{mailbox, account}};
  const auto add = [&views](const Mailbox &m, const std::optional<QString> &a) {
    if (!views.contains(std::pair{m, a})) views.push_back({m, a});
  };
  if (mailbox.kind() == Mailbox::Kind::accountInbox) return views;
  // Repeats are harmless, as add() drops them. For all inboxes with no account and two enabled
  // accounts, the list is {none, none, a, b}; three distinct scopes times seven mailboxes give 21
  // views.
  QList<std::optional<QString>> accounts{account, std::nullopt};
  for (const QString &id : enabled) accounts << id;
  for (const std::optional<QString> &a : std::as_const(accounts))
    for (const Mailbox &m : {Mailbox::allInboxes(), Mailbox::important(), Mailbox::other(),
                             Mailbox::tab(MailTab::promotions), Mailbox::tab(MailTab::social),
                             Mailbox::tab(MailTab::updates), Mailbox::tab(MailTab::forums)})
      add(m, a);
  return views;
}

}  // namespace

qint64 MailEngine::count(const Mailbox &mailbox, bool unreadOnly, const std::optional<QString> &account) {
  const MailboxQueryContext ctx = queryContext();
  CountMemo &memo = freshCountMemo(ctx);
  const CountMemo::Key key{unreadOnly ? CountMemo::What::unread : CountMemo::What::all, mailbox, account};
  if (const std::optional<qint64> n = memo.find(key)) return *n;
  // The companions are counted and remembered along with the requested view, so asking for them
  // next is answered from the memo. inboxUnreadCounts() does the remembering on this path.
  if (unreadOnly && MailboxQueries::isInboxUnreadCount(mailbox))
    return inboxUnreadCounts(inboxCompanions(mailbox, account, ctx.enabledAccounts)).value(0);
  const qint64 n = readCount(mailbox, unreadOnly, account, ctx);
  memo.noteMiss(key);
  rememberCount(key, n);
  return n;
}

// Does the reading for count() after a memo miss. `unreadOnly` matters just to the count statement
// at the end; the list, scheduled and none cases give the same number either way.
qint64 MailEngine::readCount(const Mailbox &mailbox, bool unreadOnly, const std::optional<QString> &account,
                             const MailboxQueryContext &ctx) {
  using M = MailboxQueries::CountMethod;
  switch (MailboxQueries::countMethod(mailbox)) {
    case M::viaList: {
      // The size of the list's page, from its scan alone.
      if (mailbox.kind() == Mailbox::Kind::needsReply)
        return MailboxQueries::needsReplyCount(store(), account, ctx, 200);
      if (mailbox.kind() == Mailbox::Kind::waitingOn)
        return MailboxQueries::waitingOnCount(store(), account, ctx, 200);
      const auto filter = MailboxQueries::listFilter(mailbox, account, ctx);
      return filter ? MailboxQueries::threadPageSize(store(), *filter, 200) : 0;
    }
    case M::scheduled:
      // This number comes from the send queue, not from a mailbox query.
      return scheduledCount();
    case M::none:
      return 0;
    case M::threads:
    case M::snoozedMessages:
      break;
  }
  const auto statement = MailboxQueries::countStatement(mailbox, unreadOnly, account, ctx);
  if (!statement) return 0;
  const QList<qint64> n = store().queryInt64s(statement->sql, statement->values);
  return n.isEmpty() ? 0 : n.first();
}

namespace {

// The first row met stands for its thread, so the caller's order decides which one survives: rows
// of threads t1, t2, t1 leave the first two.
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

// The 200 applies to rows before threads are collapsed, so the result may hold far fewer
// conversations.
QList<MailMessage> MailEngine::search(const QString &query) { return firstPerThread(store().search(query, 200)); }

QList<MailMessage> MailEngine::search(const QString &query, int conversations) {
  return firstPerThread(store().searchConversations(query, 200, conversations)).mid(0, conversations);
}

namespace {

// State of one search, shared by its callbacks and released with the last of them. Holding the
// handles here keeps them alive until the run ends, even if the engine drops an account meanwhile.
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
    // An id that the store doesn't hold is skipped.
    if (std::optional<MailMessage> m = engine->store().message(id)) found << *m;
  }
  // Newest first, so that firstPerThread() keeps the latest match of each thread. Equal dates stay
  // in the order in which the accounts answered.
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
                             // Rethrows the error of a failed search into the catch below. A
                             // cancelled future may end with no result at all, hence the count
                             // check before result().
                             f.waitForFinished();
                             if (f.resultCount() > 0) run->ids << f.result();
                           } catch (...) {
                           }
                           // Placed after the catch so that a failed account still passes the run
                           // on to the next one.
                           serverSearchStep(engine, run, index + 1);
                         });
}

}  // namespace

QFuture<QList<MailMessage>> MailEngine::serverSearch(const QString &query) {
  auto run = std::make_shared<ServerSearchRun>();
  // The promise has to be started before the first step: with no accounts, that step delivers an
  // empty list and finishes within this call.
  run->promise.start();
  run->query = query;
  for (const auto &[id, s] : syncers_) run->accounts << s;
  QFuture<QList<MailMessage>> out = run->promise.future();
  serverSearchStep(this, run, 0);
  return out;
}

QList<MailMessage> MailEngine::threadMessages(const QString &threadID) {
  QList<MailMessage> rows = store().thread(threadID);
  // Filters against hidden_ directly, so it doesn't depend on the table being ready.
  rows.removeIf([this](const MailMessage &m) { return hidden_.contains(m.id); });
  return rows;
}

// Groups come out sorted by account id, and messages keep their given order within each group.
QMap<QString, QList<MailMessage>> MailEngine::groupByAccount(const QList<MailMessage> &messages) {
  QMap<QString, QList<MailMessage>> out;
  for (const MailMessage &m : messages) out[m.account] << m;
  return out;
}

// Widens the given rows to their conversations. Two rows of the same thread don't yield its
// messages twice, since flatten() drops repeated ids.
QList<MailMessage> MailEngine::expand(const QList<MailMessage> &messages) {
  return flatten(store().threadsInFolders(messages, 500));
}

QList<MailMessage> MailEngine::flatten(const QList<QList<MailMessage>> &conversations) {
  // Each conversation once, however many of its rows were given: the same
  // rows written or sent twice change nothing.
  QList<MailMessage> out;
  QSet<QString> seen;
  for (const QList<MailMessage> &conversation : conversations)
    for (const MailMessage &m : conversation)
      if (!seen.contains(m.id)) {
        seen.insert(m.id);
        out << m;
      }
  return out;
}

}  // namespace quirn
