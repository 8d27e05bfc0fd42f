// Counts are shared between the views of one revision, yet a count read
// after any change gives the new answer, whether or not a revision has told
// the views yet: writes through the engine, through its store connection,
// by another connection, a changed account list, the clock passing a
// snooze's end, a transaction still open.
#include "store/mailbox_queries.h"
#include "support/engine_world.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;
using quirn::test::EngineWorld;

namespace {

// World for the count tests. Unread across all inboxes starts at 3: "unread one", "starred one"
// and "other account". The read row is seen and the snoozed row is hidden, so neither counts. The
// deltas in the tests below build on these numbers, so a row added here shifts them.
struct CountWorld {
  explicit CountWorld(const QString &name) : w(name, {"acct1", "acct2"}) {
    unread = w.put("acct1", "INBOX", 1, "unread one");
    starred = w.put("acct1", "INBOX", 2, "starred one", FolderRole::inbox, [](MailMessage &m) { m.flagged = true; });
    read = w.put("acct1", "INBOX", 3, "read one", FolderRole::inbox, [](MailMessage &m) { m.seen = true; });
    elsewhere = w.put("acct2", "INBOX", 4, "other account");
    snoozed = w.put("acct1", "INBOX", 5, "snoozed one");
    // Snoozed for 1800 seconds, so moving the clock by 1801 ends the snooze and brings this row
    // back into the unread count.
    w.setSnooze(snoozed.id, w.clock.now().addSecs(1800));
    w.engine->start();
    // Lets the work queued by the start finish, so that a test begins with an engine at rest.
    w.settle();
  }

  EngineWorld w;
  MailMessage unread, starred, read, elsewhere, snoozed;

  // Builds an unread inbox row without storing it. Id, message id and thread id all come from the
  // new uid, so the row is a conversation of its own and raises an unread count by exactly one.
  // Use uids above 5, for example 100, so as not to meet the rows stored by the constructor.
  MailMessage fresh(const QString &account, qint64 uid) {
    MailMessage m = unread;
    m.account = account;
    m.uid = uid;
    m.id = account + "|INBOX|" + QString::number(uid);
    m.messageID = "<" + m.id + "@example.test>";
    m.threadID = m.subject = "arrived " + QString::number(uid);
    m.date = w.clock.now();
    return m;
  }
};

// One way to ask the engine for a number. Every answer is brought to qint64, so that one table can
// mix counts, batched counts and a yes or no.
struct Read {
  const char *name;
  std::function<qint64(MailEngine &)> call;
};

const Read kInboxUnread{"all inboxes unread",
                        [](MailEngine &e) { return e.count(Mailbox::allInboxes(), true, std::nullopt); }};
// Asks for a list with a single view and takes its first answer. An empty answer list would read
// as 0 here.
const Read kBatchedUnread{"inbox unread, batched", [](MailEngine &e) {
                            return e.inboxUnreadCounts({{Mailbox::allInboxes(), std::nullopt}}).value(0);
                          }};
const Read kFlagged{"flagged", [](MailEngine &e) { return e.count(Mailbox::flagged(), false, std::nullopt); }};
const Read kLabelUnread{"label unread", [](MailEngine &e) { return e.unreadLabelCounts({"Work"}).value(0); }};
// The yes or no becomes 1 or 0, so a first row in the archive shows as a delta of 1.
const Read kArchiveHasRows{"archive has rows",
                           [](MailEngine &e) { return qint64(e.hasMessages(Mailbox::role(FolderRole::archive))); }};
const Read kSnoozed{"snoozed", [](MailEngine &e) { return e.count(Mailbox::snoozed(), false, std::nullopt); }};

}  // namespace

// Each case reads twice to prove that the memo holds the number, makes its change, then reads once
// more at once. Without the second read a case could pass simply because nothing had been kept.
TEST(EngineCounts, ACountReadAfterAnyChangeIsNeverStale) {
  struct Case {
    const char *name;
    Read read;
    std::function<void(CountWorld &)> change;
    // Difference from the count before the change: archiving one of the 3 unread rows gives 2, so
    // -1. An action that is undone ends at 0.
    qint64 delta;
  };
  const QList<Case> cases{
      {"marked read by the engine", kInboxUnread, [](CountWorld &t) { t.w.engine->setSeen({t.unread}, true, false); },
       -1},
      {"marked read, batched read", kBatchedUnread,
       [](CountWorld &t) { t.w.engine->setSeen({t.unread}, true, false); }, -1},
      {"starred by the engine", kFlagged, [](CountWorld &t) { t.w.engine->setFlagged({t.read}, true); }, 1},
      {"labelled by the engine", kLabelUnread, [](CountWorld &t) { t.w.engine->setLabel({t.unread}, "Work"); }, 1},
      {"archived, held back", kInboxUnread, [](CountWorld &t) { t.w.engine->archive({t.unread}); }, -1},
      {"archived, read while held back, then undone", kInboxUnread,
       [](CountWorld &t) {
         t.w.engine->archive({t.unread});
         // This read may itself be kept as 2, so the undo has to displace it as well to get back
         // to 3. A failed ASSERT leaves only this lambda, and the case still goes on to its last
         // check.
         ASSERT_EQ(kInboxUnread.call(*t.w.engine), 2) << "the held-back row is hidden at once";
         t.w.engine->undo();
       },
       0},
      {"the archive's rows, a row moved there", kArchiveHasRows,
       [](CountWorld &t) {
         // Folder, role, id and message id are all replaced, which makes this a second row beside
         // the inbox one and not an update of it.
         MailMessage m = t.read;
         m.folder = "Archive";
         m.folderRole = FolderRole::archive;
         m.id = "acct1|Archive|3";
         m.messageID = "<archived@example.test>";
         ASSERT_TRUE(t.w.store->upsertMessages(m));
       },
       1},
      {"arrived on the engine's connection", kInboxUnread,
       [](CountWorld &t) { t.w.store->upsertMessages(t.fresh("acct1", 100)); }, 1},
      {"arrived through another connection", kInboxUnread,
       [](CountWorld &t) {
         // A second connection to the same database file: the engine's own store object gets no
         // call that could tell it of the write.
         MailStore other(t.w.dbPath);
         ASSERT_TRUE(other.upsertMessages(t.fresh("acct2", 101)));
       },
       1},
      {"arrived through another connection, batched read", kBatchedUnread,
       [](CountWorld &t) {
         MailStore other(t.w.dbPath);
         ASSERT_TRUE(other.upsertMessages(t.fresh("acct2", 102)));
       },
       1},
      {"deleted on the engine's connection", kInboxUnread,
       [](CountWorld &t) { ASSERT_TRUE(t.w.store->deleteMessage(t.elsewhere.id)); }, -1},
      {"deleted through another connection", kFlagged,
       [](CountWorld &t) {
         MailStore other(t.w.dbPath);
         ASSERT_TRUE(other.deleteMessage(t.starred.id));
       },
       -1},
      {"deleted forever by the engine", kInboxUnread,
       [](CountWorld &t) { t.w.engine->deleteForever({t.elsewhere}); }, -1},
      {"an account turned off", kInboxUnread,
       [](CountWorld &t) {
         // Works on a copy, whose entry 1 is acct2. With that account off its one unread row
         // leaves the count, 3 to 2.
         QList<Account> accounts = t.w.accounts;
         accounts[1].enabled = false;
         t.w.engine->setAccounts(accounts);
       },
       -1},
      {"the snooze's end passed by the clock", kInboxUnread, [](CountWorld &t) { t.w.clock.advanceSecs(1801); }, 1},
      {"the snooze's end passed, the snoozed view", kSnoozed, [](CountWorld &t) { t.w.clock.advanceSecs(1801); },
       -1},
      // No timer runs and nothing is written: only the time has moved on.
      {"the snooze's end passed, the clock alone", kInboxUnread,
       [](CountWorld &t) { t.w.clock.set(t.w.clock.now().addSecs(1801)); }, 1},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new world under its own name, counts-1, counts-2 and so on, so no change
    // or kept count reaches the next case.
    CountWorld t(QString("counts-%1").arg(++n));
    MailEngine &engine = *t.w.engine;
    const qint64 before = c.read.call(engine);
    // Taken after the first read, so that only the second read can raise it.
    const qint64 hits = engine.countMemo().hits();
    ASSERT_EQ(c.read.call(engine), before);
    ASSERT_GT(engine.countMemo().hits(), hits) << "an unchanged store answers the second read from the memo";
    c.change(t);
    // No revision has run: the views have not been told yet.
    EXPECT_EQ(c.read.call(engine), before + c.delta);
  }
}

// A count taken inside a transaction may include rows that are later rolled back. Here it goes 3,
// 4, 3: if the 4 were kept, the last read would return it.
TEST(EngineCounts, ReadsInsideAnOpenTransactionAreNotKept) {
  CountWorld t("counts-transaction");
  EngineWorld &w = t.w;
  const qint64 before = kInboxUnread.call(*w.engine);
  {
    // Nothing commits this transaction, so the end of the block rolls it back. The last read has
    // to stay outside the block.
    MailStore::Transaction tx(*w.store);
    ASSERT_TRUE(w.store->upsertMessages(t.fresh("acct1", 200)));
    EXPECT_EQ(kInboxUnread.call(*w.engine), before + 1);
    // Rolled back: the row was never there.
  }
  EXPECT_EQ(kInboxUnread.call(*w.engine), before);
}

TEST(EngineCounts, HeldCountsGoBackToTheStoreAfterTheEventLoopTurns) {
  CountWorld t("counts-turn");
  EngineWorld &w = t.w;
  // Must name the same question as kInboxUnread asks, or the number of store reads would be that
  // of another key.
  const CountMemo::Key key{CountMemo::What::unread, Mailbox::allInboxes(), std::nullopt};
  // A baseline and not zero, because the start of the world may already have read this count.
  const qint64 reads = w.engine->countMemo().reads(key);
  kInboxUnread.call(*w.engine);
  kInboxUnread.call(*w.engine);
  // Two calls in the same turn cost one store read: the first goes to the store, the second is
  // answered from the memo.
  EXPECT_EQ(w.engine->countMemo().reads(key), reads + 1);
  w.settle();
  kInboxUnread.call(*w.engine);
  EXPECT_EQ(w.engine->countMemo().reads(key), reads + 2);
}

// The views of a revision ask for the unread counts of several inbox views
// under the account filter (the list's header, the filter's badge, the
// sidebar's inbox and tabs) and of each account's inbox (the strip).
// Whichever is asked first, its read answers the others, and each answer is
// what the view's own statement counts.
TEST(EngineCounts, TheFirstInboxCountReadAnswersTheOtherInboxViews) {
  using View = std::pair<Mailbox, std::optional<QString>>;
  // Without a filter and with acct2 as the filter, the list below comes to nine distinct views
  // each time: five inbox views under the filter, then four more pairs of view and account that
  // are not in it yet.
  for (const std::optional<QString> &filter : {std::optional<QString>(), std::optional<QString>("acct2")}) {
    QList<View> views;
    for (const Mailbox &box : {Mailbox::allInboxes(), Mailbox::important(), Mailbox::other(),
                               Mailbox::tab(MailTab::promotions), Mailbox::tab(MailTab::forums)})
      views.push_back({box, filter});
    for (const Mailbox &box : {Mailbox::allInboxes(), Mailbox::important()})
      for (const std::optional<QString> &account :
           {std::optional<QString>(), std::optional<QString>("acct1"), std::optional<QString>("acct2")})
        if (!views.contains(View{box, account})) views.push_back({box, account});
    // Each view takes its turn as the first one asked, in a new world, so the result can't depend
    // on which view opens the memo.
    for (const View &first : views) {
      SCOPED_TRACE(qPrintable(QString("filter %1, first %2 of %3")
                                  .arg(filter.value_or("none"), first.first.title(), first.second.value_or("all"))));
      CountWorld t("counts-inbox-views");
      EngineWorld &w = t.w;
      // Unread mail of the other category in both accounts, two of the three rows in promotions,
      // so that the views have different numbers to tell apart. All inboxes rises from 3 to 6,
      // while no row is put in forums.
      for (const auto &[uid, tab] : {std::pair{20, MailTab::promotions}, {21, MailTab::none}, {22, MailTab::promotions}})
        w.put(uid == 20 ? "acct1" : "acct2", "INBOX", uid, "other " + QString::number(uid), FolderRole::inbox,
              [tab](MailMessage &m) {
                m.category = MailCategory::other;
                m.tab = tab;
              });
      // Turns the event loop, after which held counts go back to the store, so the next count is a
      // real first read.
      w.settle();
      MailEngine &engine = *w.engine;
      const qint64 n = engine.count(first.first, true, first.second);
      const qint64 hits = engine.countMemo().hits();
      for (const auto &[box, account] : views) {
        // The view's own statement runs straight on the store, past the memo, and so gives an
        // independent number to compare with.
        const auto statement = MailboxQueries::countStatement(box, true, account, engine.queryContext());
        ASSERT_TRUE(statement);
        const qint64 own = w.store->queryInt64s(statement->sql, statement->values).value(0);
        EXPECT_EQ(engine.count(box, true, account), own) << qPrintable(box.title() + " of " + account.value_or("all"));
        // The loop's count for this view comes from the memo, so the number from the first read is
        // checked here on its own.
        if (box == first.first && account == first.second) EXPECT_EQ(n, own);
      }
      // Exactly one hit for each view, the first one included since the loop asks it again: nine
      // hits for nine views.
      EXPECT_EQ(engine.countMemo().hits(), hits + views.size()) << "every view answered by the first read";
    }
  }
}
