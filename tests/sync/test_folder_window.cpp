// Which UIDs a folder pass keeps, fetches and deletes, and the one
// reconnect-and-retry of every server operation, over an in-memory server.

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "support/fake_imap.h"
#include "support/sync_fixture.h"
#include "sync/folder_window.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quirn {
namespace {

using test::FakeIMAPServer;
using test::fakeAccount;
using test::simpleMail;
using test::SyncRig;

// Runs folder passes against an in-memory IMAP server and compares the rows left in the local
// store with what the server holds. The usual path is to fill the server's boxes, call syncFolder,
// then query the store by SQL and the server's command log by name. UIDs rise in the order mail is
// added, so the order of the fill calls decides which messages count as the highest. The choice of
// the window is also checked alone, through chooseWindow. The last tests throw network errors from
// the server's hook to count connections and retries.
QDateTime daysAgo(int d) { return QDateTime::currentDateTimeUtc().addDays(-d); }

// The server is declared before the sync rig, so it is built first and destroyed last; the rig
// gets its sessions from the server's factory and must not outlive it.
struct Rig {
  FakeIMAPServer server;
  std::unique_ptr<SyncRig> rig;
  Rig() {
    // The bare subscript creates an empty INBOX, so a test that adds no mail still has that
    // folder.
    server.boxes["INBOX"];
    rig = std::make_unique<SyncRig>(fakeAccount(), server.factory());
  }
  // Ascending order is part of the contract: callers read first() as the lowest stored UID and
  // last() as the highest.
  QList<qint64> storedUIDs(const QString &folder = "INBOX") {
    return rig->store->queryUIDs("SELECT uid FROM messages WHERE folder=? ORDER BY uid", {folder});
  }
  // Both the mail's own date and the date handed to the server get the same age. Messages of an
  // earlier call get lower UIDs than those of a later one, whatever their age.
  void fill(int count, int ageDays, const QString &folder = "INBOX") {
    for (int i = 0; i < count; ++i)
      server.add(folder, simpleMail(QString("m%1").arg(i), daysAgo(ageDays)), daysAgo(ageDays));
  }
};

// Both ends are included, so uidRange(101, 150) has fifty entries; a last below first gives an
// empty list.
QList<qint64> uidRange(qint64 first, qint64 last) {
  QList<qint64> out;
  for (qint64 uid = first; uid <= last; ++uid) out << uid;
  return out;
}

QList<qint64> reversed(QList<qint64> list) {
  std::reverse(list.begin(), list.end());
  return list;
}

// Hits {3, 5} in a folder of 1 to 100 are fewer than fifty, so 51 to 100 join them and 52 UIDs are
// kept. The cap comes after the joining and cuts from the low end: with hit 1 and a cap of 5, the
// candidates 1 and 51 to 100 shrink to 96 to 100, and the hit itself is dropped.
TEST(FolderWindow, ChooseWindowKeepsTheHitsThenTheHighestFiftyUnderTheCap) {
  const struct {
    const char *name;
    QList<qint64> since, all;
    int cap;
    QList<qint64> kept;
  } cases[] = {
      {"fifty hits: the ALL answer is not read", uidRange(101, 150), uidRange(1, 200), 2000, uidRange(101, 150)},
      {"few hits are joined by the highest fifty", {5, 3}, uidRange(1, 100), 2000, QList<qint64>{3, 5} + uidRange(51, 100)},
      {"hits among the highest fifty count once", {99, 100}, uidRange(1, 100), 2000, uidRange(51, 100)},
      {"a folder of fewer than fifty keeps them all", {}, {9, 2, 4}, 2000, {2, 4, 9}},
      {"answers in any order come out ascending", reversed(uidRange(1, 60)), {}, 2000, uidRange(1, 60)},
      {"the cap keeps the highest hits", uidRange(1, 60), {}, 10, uidRange(51, 60)},
      {"the cap cuts into the highest fifty", {1}, uidRange(1, 100), 5, uidRange(96, 100)},
      {"a cap of the candidates' size keeps them all", uidRange(1, 60), {}, 60, uidRange(1, 60)},
      {"a cap of zero keeps nothing", uidRange(1, 60), {}, 0, {}},
      {"a cap below zero keeps nothing", {1, 2}, uidRange(1, 10), -3, {}},
      {"an empty folder keeps nothing", {}, {}, 2000, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseWindow(c.since, c.all, c.cap), c.kept);
  }
}

// With 49 recent and 100 old messages the hits are UIDs 1 to 49 and the highest fifty are 100 to
// 149, which gives 99 rows. One more recent message reaches fifty, and the old mail is left out
// altogether. With 15 messages in all, the highest fifty cover the whole folder.
TEST(FolderWindow, FewRecentHitsAreJoinedByTheHighestFifty) {
  struct Case {
    int old, recent;
    int kept;
  };
  // The recent mail has the lower UIDs, so the highest fifty are old mail.
  const Case cases[] = {{100, 49, 99}, {100, 50, 50}, {10, 5, 15}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.old << " old, " << c.recent << " recent");
    Rig r;
    r.fill(c.recent, 1);
    r.fill(c.old, 400);
    r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    EXPECT_EQ(r.storedUIDs().size(), c.kept);
    // The second search is sent just below the threshold of fifty hits, so 49 causes one and 50
    // causes none.
    EXPECT_EQ(r.server.commandsNamed("SEARCH ALL").size(), c.recent < 50 ? 1 : 0);
  }
}

// Being outside the window is no reason for deletion; being absent from the server is. All 2500
// messages are recent, so the cap of 2000 keeps 501 to 2500, and UID 3 falls below it without
// losing its row.
TEST(FolderWindow, TheCapKeepsTheNewestAndNothingTheServerStillHasIsDeleted) {
  Rig r;
  r.fill(2500, 1);
  // Two rows stored by an earlier pass: one among the 500 lowest UIDs of the
  // window, and one the server no longer has.
  MailMessage low;
  low.id = "a1|INBOX|3";
  low.account = "a1";
  low.folder = "INBOX";
  low.uid = 3;
  low.folderRole = FolderRole::inbox;
  ASSERT_TRUE(r.rig->store->upsertMessages(low));
  // The copy needs a new id as well as a new uid, since the id carries the UID as its last part
  // and is what a message is looked up by.
  MailMessage gone = low;
  gone.id = "a1|INBOX|9999";
  gone.uid = 9999;
  ASSERT_TRUE(r.rig->store->upsertMessages(gone));
  r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  const QList<qint64> uids = r.storedUIDs();
  // The 2000 messages of the window plus the old row with UID 3; the row with UID 9999 is gone.
  EXPECT_EQ(uids.size(), 2001);
  EXPECT_EQ(uids.first(), 3);  // kept: still on the server
  // The step from 3 to 501 shows that UIDs 4 to 500 were not fetched: a row below the window stays
  // if it was there, but none is added.
  EXPECT_EQ(uids[1], 501);
  EXPECT_EQ(uids.last(), 2500);
}

TEST(FolderWindow, OldMailMovedIntoAFolderStays) {
  Rig r;
  r.server.boxes["Archive"].attributes = {"\\Archive"};
  r.fill(10, 1);
  const qint64 old = r.server.add("INBOX", simpleMail("old", daysAgo(300)), daysAgo(300));
  r.fill(60, 1, "Archive");
  r.rig->sync->syncAllFolders();
  const std::optional<MailMessage> m = r.rig->store->message(QString("a1|INBOX|%1").arg(old));
  ASSERT_TRUE(m);
  r.rig->sync->moveToRole({*m}, FolderRole::archive);
  // The query returns a UID, not a number of rows. The archive already holds UIDs 1 to 60, so the
  // moved message becomes 61, and the local row carries that number before the archive is synced
  // again.
  ASSERT_EQ(r.rig->count("SELECT uid FROM messages WHERE subject='old'"), 61);
  // The archive's 60-day window does not reach the moved message, whose UID
  // is above every kept one; still the row stays, since the server has it.
  r.rig->sync->syncFolder("Archive", FolderRole::archive, 0, true);
  EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM messages WHERE subject='old' AND folder='Archive'"), 1);
  EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM messages WHERE folder='Archive'"), 61);
}

// The three stages build on each other: five stored rows, then four under a new UIDVALIDITY, then
// none.
TEST(FolderWindow, UidValidityAndEmptyFolders) {
  Rig r;
  r.server.boxes["Archive"].attributes = {"\\Archive"};
  r.fill(5, 1, "Archive");
  r.rig->sync->discoverFolders();
  r.rig->sync->syncFolder("Archive", FolderRole::archive, 0, true);
  ASSERT_EQ(r.storedUIDs("Archive").size(), 5);
  EXPECT_EQ(r.rig->count("SELECT highest_uid FROM folders WHERE path='Archive'"), 5);

  // A changed UIDVALIDITY drops every row before the search.
  r.server.boxes["Archive"].uidValidity = 7;
  r.server.boxes["Archive"].messages.removeFirst();
  // The marker exists in the local store alone. A row that survives the next pass keeps the
  // subject "stale", while one that was dropped and fetched again shows the server's subject, so
  // counting the marker tells the two apart.
  r.rig->store->run("UPDATE messages SET subject='stale' WHERE folder='Archive'");
  r.rig->sync->syncFolder("Archive", FolderRole::archive, 0, true);
  EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM messages WHERE subject='stale'"), 0);
  EXPECT_EQ(r.storedUIDs("Archive").size(), 4);
  EXPECT_EQ(r.rig->count("SELECT uidvalidity FROM folders WHERE path='Archive'"), 7);

  // An empty folder on the server empties the folder here.
  r.server.boxes["Archive"].messages.clear();
  r.rig->sync->syncFolder("Archive", FolderRole::archive, 0, true);
  EXPECT_TRUE(r.storedUIDs("Archive").isEmpty());
  // The stored highest UID falls back to 0 with the last message instead of staying at its old
  // value.
  EXPECT_EQ(r.rig->count("SELECT highest_uid FROM folders WHERE path='Archive'"), 0);
}

TEST(FolderWindow, AMissingUidValidityStillResetsWhenTheOtherSideHasOne) {
  // 0 is how a UIDVALIDITY the server did not give (or gave unreadably) is stored.
  const struct {
    const char *name;
    qint64 stored, server;
    bool reset;
  } cases[] = {
      {"none stored, the server now gives one", 0, 9, true},
      {"one stored, the server now gives none", 9, 0, true},
      {"none on either side", 0, 0, false},
      {"the same value", 9, 9, false},
      {"another value", 9, 10, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.fill(3, 1);
    // The first pass stores this value; the server's value is swapped in afterwards, so the second
    // pass sees the two side by side.
    r.server.boxes["INBOX"].uidValidity = c.stored;
    r.rig->sync->discoverFolders();
    r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    ASSERT_EQ(r.rig->count("SELECT uidvalidity FROM folders WHERE path='INBOX'"), c.stored);
    r.rig->store->run("UPDATE messages SET subject='stale' WHERE folder='INBOX'");
    r.server.boxes["INBOX"].uidValidity = c.server;
    r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    // All three rows lose the marker after a reset and all three keep it without one.
    EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM messages WHERE subject='stale'"), c.reset ? 0 : 3);
    // The number of rows is the same either way, because a reset is followed by a new fetch in the
    // same pass.
    EXPECT_EQ(r.storedUIDs().size(), 3);
    EXPECT_EQ(r.rig->count("SELECT uidvalidity FROM folders WHERE path='INBOX'"), c.server);
  }
}

TEST(FolderWindow, RowsUnderNumbersThatAreNoUIDGoAndThePassGoesOn) {
  Rig r;
  r.fill(3, 1);
  // IMAP UIDs are non-zero 32-bit numbers. These three lie outside that range: a negative one,
  // zero, and 4294967296, which is one above the largest.
  for (qint64 bad : {qint64(-5), qint64(0), qint64(4294967296)}) {
    MailMessage m;
    m.id = QString("a1|INBOX|%1").arg(bad);
    m.account = "a1";
    m.folder = "INBOX";
    m.uid = bad;
    m.folderRole = FolderRole::inbox;
    ASSERT_TRUE(r.rig->store->upsertMessages(m));
  }
  r.rig->sync->discoverFolders();
  r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  EXPECT_EQ(r.storedUIDs(), (QList<qint64>{1, 2, 3}));
  // The full-text table must shrink together with the messages: three rows for the three real
  // UIDs, and none left from the bad ones.
  EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM fts"), 3);
}

TEST(FolderWindow, NewHeadersComeNewestFirstInChunksOf150) {
  struct Case {
    int messages;
    QStringList fetches;
    int changesDuringJob;
  };
  // 151 messages need a full chunk and a chunk of one, and the host hears of two changes while the
  // job runs. Exactly 150 fit into one chunk, and then no such change is reported.
  const Case cases[] = {{151, {"FETCHHEADERS 150", "FETCHHEADERS 1"}, 2}, {150, {"FETCHHEADERS 150"}, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.messages);
    Rig r;
    r.fill(c.messages, 1);
    r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    EXPECT_EQ(r.server.commandsNamed("FETCHHEADERS"), c.fetches);
    EXPECT_EQ(r.rig->host.changes(), c.changesDuringJob);
    EXPECT_EQ(r.storedUIDs().size(), c.messages);
  }
}

// Contacts are counted once per message whatever the chunks and writes
// the messages travel in: names without a display name never erase one.
TEST(FolderWindow, ContactsCountEveryMessageOfEachSender) {
  Rig r;
  // Two days back leaves room for 400 messages one minute apart, so the newest is still in the
  // past.
  const QDateTime base = daysAgo(2);
  QDateTime newestAnn;
  int ann = 0, bob = 0;
  for (int i = 0; i < 400; ++i) {
    const QDateTime date = base.addSecs(i * 60);
    QString from;
    // Three of four messages are Ann's, spelled with a name, in other letter case, and as a bare
    // address in brackets. They must end up as one contact with 300 received messages, against
    // Bob's 100.
    switch (i % 4) {
      case 0: from = "Ann Example <ann@example.net>"; break;
      case 1: from = "ANN@Example.net"; break;
      case 2: from = "<ann@example.net>"; break;
      default: from = "Bob <bob@example.net>"; break;
    }
    if (i % 4 == 3) {
      ++bob;
    } else {
      ++ann;
      // Dates rise with i, so the last assignment holds the newest; that is message 398, since 399
      // is Bob's.
      newestAnn = date;
    }
    r.server.add("INBOX", simpleMail(QString("m%1").arg(i), date, from), date);
  }
  r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  ASSERT_EQ(r.storedUIDs().size(), 400);
  EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM contacts"), 2);
  EXPECT_EQ(r.rig->count("SELECT received FROM contacts WHERE addr='ann@example.net'"), ann);
  EXPECT_EQ(r.rig->count("SELECT received FROM contacts WHERE addr='bob@example.net'"), bob);
  EXPECT_EQ(r.rig->count("SELECT sent FROM contacts WHERE addr='ann@example.net'"), 0);
  EXPECT_EQ(r.rig->text("SELECT name FROM contacts WHERE addr='ann@example.net'"), "Ann Example");
  // Stored and expected times are compared in whole seconds, because the test dates carry
  // milliseconds.
  EXPECT_EQ(r.rig->count("SELECT CAST(last AS INTEGER) FROM contacts WHERE addr='ann@example.net'"),
            newestAnn.toSecsSinceEpoch());
}

// A time-out or a closed connection earns one new connection and one repeat of the operation.
// Refused sign-ins and server errors go straight to the caller, as does whatever the second
// attempt throws.
TEST(WithClient, RetriesOnceAfterADroppedOrTimedOutConnection) {
  using K = MailNetError::Kind;
  struct Case {
    const char *name;
    QList<std::optional<K>> listFailures;  // per LIST attempt
    int connects;
    std::optional<K> thrown;
  };
  const QList<Case> cases = {
      {"success", {std::nullopt}, 1, std::nullopt},
      {"time-out then success", {K::timeout, std::nullopt}, 2, std::nullopt},
      {"closed then success", {K::closed, std::nullopt}, 2, std::nullopt},
      {"two time-outs", {K::timeout, K::timeout}, 2, K::timeout},
      {"closed then refused", {K::closed, K::server}, 2, K::server},
      {"refused sign-in is not retried", {K::auth}, 1, K::auth},
      {"server error is not retried", {K::server}, 1, K::server},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    int attempt = 0;
    r.server.before = [&](const QString &cmd) {
      // The hook also sees other commands, such as CONNECT; without this test they would use up
      // the failures meant for LIST.
      if (cmd != "LIST") return;
      // Past the end of the list, value() gives an empty optional, which lets the command through.
      const auto f = c.listFailures.value(attempt++);
      if (!f) return;
      switch (*f) {
      case K::timeout:
        throw MailNetError::timeout();
      case K::closed:
        throw MailNetError::closed();
      case K::auth:
        throw MailNetError::auth("no");
      default:
        throw MailNetError::server("no");
      }
    };
    std::optional<K> thrown;
    try {
      r.rig->sync->discoverFolders();
    } catch (const MailNetError &e) {
      thrown = e.kind();
    }
    // After "closed then refused" the caller sees the server error of the second attempt, not the
    // closed connection that led to it.
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_EQ(r.server.connects, c.connects);
    EXPECT_EQ(r.rig->host.credentialCalls(), c.connects);  // a fresh credential per connection
    // The lock is free again: a second operation runs.
    r.server.before = nullptr;
    r.rig->sync->discoverFolders();
  }
}

// A time-out is repeated when it hits a command on an open connection, but not when it hits the
// first connection itself.
TEST(WithClient, AFailingFirstConnectionIsNotRetried) {
  Rig r;
  r.server.before = [](const QString &cmd) {
    if (cmd == "CONNECT") throw MailNetError::timeout();
  };
  EXPECT_THROW(r.rig->sync->discoverFolders(), MailNetError);
  EXPECT_EQ(r.server.commandsNamed("CONNECT").size(), 1);
}

} // namespace
} // namespace quirn
