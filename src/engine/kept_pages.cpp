#include "engine/kept_pages.h"

#include "store/mail_store.h"

#include <QHash>

#include <algorithm>

namespace quirn {

namespace {

bool sameFilter(const SQLFilter &a, const SQLFilter &b) { return a.sql == b.sql && a.values == b.values; }

// Rows without a thread id (or with an empty one) are matched together.
bool touches(const TouchedThreads::Since &t, const MailMessage &m) {
  return m.threadID.isEmpty() ? t.nullThread : t.threads.contains(m.threadID);
}

}  // namespace

QList<MailMessage> KeptPages::page(MailStore &store, const Mailbox &mailbox, const std::optional<QString> &account,
                                   const MailboxQueryContext &ctx, int limit) {
  const std::optional<SQLFilter> filter = MailboxQueries::listFilter(mailbox, account, ctx);
  if (!filter || limit <= 0) return {};
  if (!MailboxQueries::listPicksByOwnRows(mailbox)) return MailboxQueries::threadPage(store, *filter, limit);
  const quint64 journal = store.touchedThreads().id();
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Kept &k) {
    return k.journal == journal && k.mailbox == mailbox && k.account == account && k.limit == limit;
  });
  if (it == pages_.end()) {
    pages_.emplace_front();
    if (pages_.size() > kMostPages) pages_.pop_back();
    Kept &k = pages_.front();
    k.journal = journal;
    k.mailbox = mailbox;
    k.account = account;
    k.limit = limit;
    k.ctx = ctx;
    return readInFull(store, k, *filter, limit);
  }
  pages_.splice(pages_.begin(), pages_, it);
  Kept &k = pages_.front();
  if (!update(store, k, ctx, *filter, limit)) {
    k.ctx = ctx;
    return readInFull(store, k, *filter, limit);
  }
  ++spliced_;
  k.ctx = ctx;
  k.filter = *filter;
  return k.rows.mid(0, limit);
}

QList<MailMessage> KeptPages::readInFull(MailStore &store, Kept &k, const SQLFilter &filter, int limit) {
  ++full_;
  // Taken before the read: whatever is written during it is read again on
  // the next update, never missed.
  const std::optional<MailStore::ChangeStamp> stamp = store.changeStamp();
  k.mark = store.touchedThreads().mark();
  k.filter = filter;
  k.rows = MailboxQueries::threadPage(store, filter, limit + reserveFor(limit));
  k.bound.reset();
  if (k.rows.size() >= limit + reserveFor(limit)) {
    // The read stopped there: the conversations after it may be as new as
    // its last one, whose place among them is not known.
    k.bound = k.rows.last().date;
    while (!k.rows.isEmpty() && k.rows.last().date <= *k.bound) k.rows.removeLast();
  }
  const QList<MailMessage> out = k.rows.mid(0, limit);
  if (!stamp) {
    k.journal = 0;  // nothing to update from next time
  } else {
    k.dataVersion = stamp->dataVersion;
  }
  return out;
}

bool KeptPages::update(MailStore &store, Kept &k, const MailboxQueryContext &ctx, const SQLFilter &filter,
                       int limit) {
  if (k.journal == 0) return false;
  const std::optional<MailStore::ChangeStamp> stamp = store.changeStamp();
  // Another connection's commit names no conversation.
  if (!stamp || stamp->dataVersion != k.dataVersion) return false;
  // The same list but for the time: the same filter once given the old time.
  MailboxQueryContext then = ctx;
  then.now = k.ctx.now;
  const std::optional<SQLFilter> before = MailboxQueries::listFilter(k.mailbox, k.account, then);
  if (!before || !sameFilter(*before, k.filter)) return false;
  const qint64 mark = store.touchedThreads().mark();
  std::optional<TouchedThreads::Since> touched = store.touchedThreads().since(k.mark);
  if (!touched) return false;
  if (!sameFilter(filter, k.filter)) {
    // Only the time moved: the conversations whose snooze ended in between
    // (or, with the clock set back, began again) may have come or gone.
    // The accounts a list's rows can come from.
    QStringList accounts = ctx.enabledAccounts;
    if (k.account) accounts << *k.account;
    if (k.mailbox.kind() == Mailbox::Kind::folder) accounts << k.mailbox.account();
    if (k.mailbox.kind() == Mailbox::Kind::accountInbox) accounts << k.mailbox.text();
    const std::optional<MailboxQueries::ThreadSet> woken = MailboxQueries::snoozesEndingBetween(
        store, accounts, std::min(k.ctx.now, ctx.now), std::max(k.ctx.now, ctx.now));
    if (!woken) return false;
    for (const QString &t : woken->threads) touched->threads.insert(t);
    touched->nullThread = touched->nullThread || woken->nullThread;
  }
  if (touched->threads.size() + (touched->nullThread ? 1 : 0) > kMostTouched) return false;
  QList<MailMessage> reread;
  if (!touched->threads.isEmpty() || touched->nullThread) {
    const QStringList threads(touched->threads.begin(), touched->threads.end());
    reread = MailboxQueries::threadPageOf(store, filter, threads, touched->nullThread);
  }
  // A conversation whose newest date stayed keeps its place, so that rows of
  // the same date keep their order (and the list its rows) across a flag or
  // read change; the others are placed by date, a kept row before a re-read
  // one of the same date.
  QHash<QString, qsizetype> byThread;
  for (qsizetype i = 0; i < reread.size(); ++i)
    if (!reread[i].threadID.isEmpty()) byThread.insert(reread[i].threadID, i);
  QList<bool> placed(reread.size(), false);
  QList<MailMessage> rows;
  rows.reserve(k.rows.size() + reread.size());
  for (const MailMessage &m : std::as_const(k.rows)) {
    if (!touches(*touched, m)) {
      rows << m;
      continue;
    }
    const auto at = m.threadID.isEmpty() ? byThread.constEnd() : byThread.constFind(m.threadID);
    if (at != byThread.constEnd() && reread[*at].date == m.date) {
      rows << reread[*at];
      placed[*at] = true;
    }
  }
  for (qsizetype i = 0; i < reread.size(); ++i) {
    const MailMessage &m = reread[i];
    if (placed[i] || (k.bound && m.date <= *k.bound)) continue;
    const auto at = std::upper_bound(rows.begin(), rows.end(), m.date,
                                     [](const QDateTime &d, const MailMessage &r) { return d > r.date; });
    rows.insert(at, m);
  }
  const int capacity = limit + reserveFor(limit);
  if (rows.size() > capacity) {
    const QDateTime cut = rows[capacity].date;
    k.bound = k.bound ? std::max(*k.bound, cut) : cut;
    while (!rows.isEmpty() && rows.last().date <= *k.bound) rows.removeLast();
  }
  if (k.bound && rows.size() < limit) return false;
  k.rows = rows;
  k.mark = mark;
  return true;
}

}  // namespace quirn
