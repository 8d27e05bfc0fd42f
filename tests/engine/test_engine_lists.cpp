// Lists, counts and search over a real database. Account ids, label names and
// addresses carry ', % and _ on purpose: they are bound, never spliced, so a
// LIKE wildcard or a quote in them must change nothing.
#include "support/engine_world.h"

#include <gtest/gtest.h>

using namespace quirn;
using quirn::test::EngineWorld;

namespace {

// A quote ends an SQL string literal, so a value spliced into a statement would break it. This
// account owns the bulk of the mail below, which puts the quote into ids, filters and folder
// lookups alike.
const QString kQuote = "acct'1";  // enabled
const QString kUnder = "a_b";     // enabled
const QString kOff = "axb";       // disabled: `_` as a wildcard would match it

// GoogleTest builds a new fixture for each test, so a test starts from the SetUp rows and adds its
// own. The tests rely on what put() fills in: an id reads account|folder|uid, a message starts
// unread, and its threadID equals its subject unless the callback sets another. That is why
// "important" names both the first row and its conversation.
struct ListWorld : ::testing::Test {
  EngineWorld w{"lists", {kQuote, kUnder, kOff}};

  void SetUp() override {
    // The accounts keep the order of the constructor's list, so index 2 is kOff and index 0 is
    // kQuote. The edits reach the engine through the setAccounts call below.
    w.accounts[2].enabled = false;
    // The alias is stored in mixed case while message 22 comes from the same address in lower
    // case, so the needs-reply view has to compare the two without regard to case.
    w.accounts[0].aliases = {Alias{QUuid::createUuid(), "Me", "Alias'Me@Example.test", std::nullopt}};
    w.engine->setAccounts(w.accounts);
    using R = FolderRole;
    w.put(kQuote, "INBOX", 1, "important");
    // The category takes this row out of the important view and the tab places it under
    // promotions. It remains an ordinary inbox conversation for the views that do not split by
    // category.
    w.put(kQuote, "INBOX", 2, "promo", R::inbox, [](MailMessage &m) {
      m.category = MailCategory::other;
      m.tab = MailTab::promotions;
    });
    w.put(kUnder, "INBOX", 3, "b-inbox");
    w.put(kOff, "INBOX", 4, "off-inbox");
    // Both sent messages share one threadID, which tells rows from conversations: the sent view
    // lists two subjects while its count is 1.
    w.put(kQuote, "Sent", 5, "sent one", R::sent, [](MailMessage &m) { m.threadID = "sent"; });
    w.put(kQuote, "Sent", 6, "sent two", R::sent, [](MailMessage &m) { m.threadID = "sent"; });
    w.put(kQuote, "Archive", 7, "archived", R::archive);
    // The Message-ID repeats that of the first inbox row, which makes this archive row a copy. The
    // archive view leaves it out, yet the archive count includes it: uids 7, 8 and 17 give 3.
    w.put(kQuote, "Archive", 8, "archived copy", R::archive,
          [](MailMessage &m) { m.messageID = "<acct'1.INBOX.1@example.test>"; });
    // The label rows come as traps for loose matching. "work" is a substring of "homework", a_b
    // read as a LIKE pattern also matches "axb", and 50% read as one also matches "50 off". A
    // label view must return just the row that carries the whole label.
    w.put(kQuote, "INBOX", 9, "work", R::inbox, [](MailMessage &m) { m.labels = {"work"}; });
    w.put(kQuote, "INBOX", 10, "homework", R::inbox, [](MailMessage &m) { m.labels = {"homework", "x"}; });
    w.put(kQuote, "INBOX", 11, "underscore", R::inbox, [](MailMessage &m) { m.labels = {"a_b"}; });
    w.put(kQuote, "INBOX", 12, "wildcard-victim", R::inbox, [](MailMessage &m) { m.labels = {"axb", "50 off"}; });
    w.put(kQuote, "INBOX", 13, "percent", R::inbox, [](MailMessage &m) { m.labels = {"50%"}; });
    w.put(kQuote, "INBOX", 14, "starred", R::inbox, [](MailMessage &m) { m.flagged = true; });
    // This row and the spam row with an attachment are the negative halves of their pairs: the
    // flagged view must skip trash and the attachments view must skip spam.
    w.put(kQuote, "Trash", 15, "starred trash", R::trash, [](MailMessage &m) { m.flagged = true; });
    w.put(kQuote, "INBOX", 16, "from quote", R::inbox, [](MailMessage &m) { m.from.email = "O'Hara@Example.test"; });
    w.put(kQuote, "Archive", 17, "Your INVOICE for March", R::archive);
    w.put(kQuote, "INBOX", 18, "Preorder shipped", R::inbox);
    w.put(kQuote, "INBOX", 19, "newsletter", R::inbox, [](MailMessage &m) {
      m.isBulk = true;
      m.category = MailCategory::other;
      m.listUnsubscribe = "<https://lists.example.test/u>";
    });
    w.put(kQuote, "INBOX", 20, "attached", R::inbox, [](MailMessage &m) { m.hasAttachments = true; });
    w.put(kQuote, "Spam", 21, "attached spam", R::spam, [](MailMessage &m) { m.hasAttachments = true; });
    w.put(kQuote, "INBOX", 22, "from alias", R::inbox, [](MailMessage &m) { m.from.email = "alias'me@example.test"; });
    w.put(kQuote, "INBOX/Lists", 23, "in a folder", R::other);
  }
};

// The account is a filter passed beside the mailbox, and nullopt means no filter. All inboxes
// filtered to kUnder gives one row, for example, while unfiltered it spans both enabled accounts.
struct ListCase {
  const char *name;
  Mailbox mailbox;
  std::optional<QString> account;
  QStringList expected;
};

// These are the 13 inbox conversations of kQuote. "b-inbox" belongs to kUnder and is added where a
// view spans accounts, and "in a folder" has the role other, so it is no inbox row. An inbox
// message added to SetUp must be added here, and the expected counts of 13 and 14 raised with it.
const QStringList kInbox{"important", "promo",   "work",   "homework",        "underscore", "wildcard-victim",
                         "percent",   "starred", "from quote", "Preorder shipped", "newsletter", "attached",
                         "from alias"};

// The first list is taken by value, so appending and sorting leave kInbox as it was. With an empty
// second list the result is simply a sorted copy.
QStringList plus(QStringList a, const QStringList &b) {
  a << b;
  a.sort();
  return a;
}

}  // namespace

TEST_F(ListWorld, EveryViewListsWhatItShould) {
  // Important mail is the inbox without the two rows of category other: 13 less 2 leaves 11, and
  // "b-inbox" makes 12 expected subjects.
  QStringList importantInbox = kInbox;
  importantInbox.removeAll("promo");
  importantInbox.removeAll("newsletter");
  const std::vector<ListCase> cases = {
      {"all inboxes", Mailbox::allInboxes(), std::nullopt, plus(kInbox, {"b-inbox"})},
      {"one account by filter", Mailbox::allInboxes(), kUnder, {"b-inbox"}},
      {"quoted account by filter", Mailbox::allInboxes(), kQuote, plus(kInbox, {})},
      {"account inbox of a disabled account", Mailbox::accountInbox(kOff), std::nullopt, {"off-inbox"}},
      {"account inbox with a quote", Mailbox::accountInbox(kQuote), std::nullopt, plus(kInbox, {})},
      {"important", Mailbox::important(), std::nullopt, plus(importantInbox, {"b-inbox"})},
      {"other", Mailbox::other(), std::nullopt, {"newsletter", "promo"}},
      {"tab", Mailbox::tab(MailTab::promotions), std::nullopt, {"promo"}},
      {"sent lists messages", Mailbox::role(FolderRole::sent), std::nullopt, {"sent one", "sent two"}},
      {"archive leaves out copies", Mailbox::role(FolderRole::archive), std::nullopt,
       {"Your INVOICE for March", "archived"}},
      {"whole label", Mailbox::label("work"), std::nullopt, {"work"}},
      {"underscore label", Mailbox::label("a_b"), std::nullopt, {"underscore"}},
      {"percent label", Mailbox::label("50%"), std::nullopt, {"percent"}},
      {"label with a quote", Mailbox::label("it's"), std::nullopt, {}},
      {"flagged", Mailbox::flagged(), std::nullopt, {"starred"}},
      {"person with a quote", Mailbox::person("o'hara@example.test"), std::nullopt, {"from quote"}},
      {"receipts", Mailbox::receipts(), std::nullopt, {"Preorder shipped", "Your INVOICE for March"}},
      {"newsletters", Mailbox::newsletters(), std::nullopt, {"newsletter"}},
      {"attachments", Mailbox::attachments(), std::nullopt, {"attached"}},
      {"folder", Mailbox::folder(kQuote, "INBOX/Lists"), std::nullopt, {"in a folder"}},
      {"scheduled runs no query", Mailbox::scheduled(), std::nullopt, {}},
      {"cleanup runs no query", Mailbox::cleanup(), std::nullopt, {}},
  };
  for (const ListCase &c : cases) {
    // Sorting lets the table name subjects in any order, and it matches the sorted order that
    // w.subjects gives. The test therefore checks which rows a view holds, not how the engine
    // orders them.
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(w.subjects(w.engine->messages(c.mailbox, c.account)), expected) << c.name;
  }
}

TEST_F(ListWorld, NeedsReplyLeavesOutOwnAddressesAndAnsweredThreads) {
  QStringList list = w.subjects(w.engine->messages(Mailbox::needsReply()));
  EXPECT_TRUE(list.contains("important"));
  EXPECT_FALSE(list.contains("from alias")) << "mail from an alias is the user's own";
  EXPECT_FALSE(list.contains("promo")) << "other mail needs no reply";
  // A reply in the sent role dated after the message answers its thread.
  w.put(kQuote, "Sent", 30, "re: important", FolderRole::sent, [&](MailMessage &m) {
    // The reply joins the conversation by threadID alone. Its date is the clock's present, later
    // than the original's hour-old date, so it counts as an answer.
    m.threadID = "important";
    m.date = w.clock.now();
  });
  list = w.subjects(w.engine->messages(Mailbox::needsReply()));
  EXPECT_FALSE(list.contains("important"));
  // The list was read again after the reply was stored, so the count is compared with the view as
  // it stands now and both must apply the same exclusions.
  EXPECT_EQ(w.engine->count(Mailbox::needsReply(), false), list.size());
}

TEST_F(ListWorld, WaitingOnShowsUnansweredSentMail) {
  // Two days is old enough to be waited on, and the sender is the account's own address. The
  // conversation has no other message yet, so nothing answers it.
  w.put(kQuote, "Sent", 31, "asked", FolderRole::sent, [&](MailMessage &m) {
    m.threadID = "ask";
    m.from.email = "user1@example.test";
    m.date = w.clock.now().addDays(-2);
  });
  // "sent one" and "sent two" are exactly an hour old: not yet waited on.
  EXPECT_EQ(w.subjects(w.engine->messages(Mailbox::waitingOn())), QStringList{"asked"});
  // An inbox message of the same conversation, dated a day after the question, ends the wait.
  w.put(kQuote, "INBOX", 32, "answer", FolderRole::inbox, [&](MailMessage &m) {
    m.threadID = "ask";
    m.date = w.clock.now().addDays(-1);
  });
  EXPECT_FALSE(w.subjects(w.engine->messages(Mailbox::waitingOn())).contains("asked"));
}

TEST_F(ListWorld, SnoozedMailLeavesInboxViewsUntilItsTime) {
  const QString id = kQuote + "|INBOX|1";
  // The snooze is a time on the test clock, 600 seconds ahead. No message moves between folders:
  // the views compare that time with the clock whenever they are read.
  w.setSnooze(id, w.clock.now().addSecs(600));
  EXPECT_FALSE(w.subjects(w.engine->messages(Mailbox::allInboxes())).contains("important"));
  EXPECT_FALSE(w.subjects(w.engine->messages(Mailbox::important())).contains("important"));
  EXPECT_EQ(w.subjects(w.engine->messages(Mailbox::snoozed())), QStringList{"important"});
  EXPECT_EQ(w.engine->count(Mailbox::snoozed(), true), 1);
  // One second past the snooze time, the same row is back in the inbox and gone from the snoozed
  // view without anything having written to it.
  w.clock.advanceSecs(601);
  EXPECT_TRUE(w.subjects(w.engine->messages(Mailbox::allInboxes())).contains("important"));
  EXPECT_TRUE(w.engine->messages(Mailbox::snoozed()).isEmpty());
}

TEST_F(ListWorld, CountsCountConversationsWithBoundValues) {
  struct CountCase {
    const char *name;
    Mailbox mailbox;
    // False counts read and unread conversations together, and true only those with unread mail.
    // With one of 14 marked as seen below, all inboxes give 14 and 13.
    bool unread;
    std::optional<QString> account;
    qint64 expected;
  };
  // The row is changed directly in the database, so the count has to come from the stored flag.
  // The bound id contains the quote of kQuote.
  w.store->run("UPDATE messages SET seen=1 WHERE id=?", {kQuote + "|INBOX|1"});
  const std::vector<CountCase> cases = {
      {"all inboxes", Mailbox::allInboxes(), false, std::nullopt, 14},
      {"unread only", Mailbox::allInboxes(), true, std::nullopt, 13},
      {"underscore account only", Mailbox::allInboxes(), false, kUnder, 1},
      {"quoted account only", Mailbox::allInboxes(), false, kQuote, 13},
      {"disabled account's inbox", Mailbox::accountInbox(kOff), false, std::nullopt, 1},
      {"archive counts copies", Mailbox::role(FolderRole::archive), false, std::nullopt, 3},
      {"sent counts conversations", Mailbox::role(FolderRole::sent), false, std::nullopt, 1},
      {"underscore label", Mailbox::label("a_b"), false, std::nullopt, 1},
      {"percent label", Mailbox::label("50%"), false, std::nullopt, 1},
      {"label with a quote", Mailbox::label("it's"), false, std::nullopt, 0},
      {"newsletters count the inbox", Mailbox::newsletters(), false, std::nullopt, 1},
      {"folder", Mailbox::folder(kQuote, "INBOX/Lists"), false, std::nullopt, 1},
      {"person has no count", Mailbox::person("o'hara@example.test"), false, std::nullopt, 0},
  };
  for (const CountCase &c : cases) EXPECT_EQ(w.engine->count(c.mailbox, c.unread, c.account), c.expected) << c.name;
}

// Views that span accounts follow the enabled flag, but a mailbox that names its account does not.
// With every account off, all inboxes are empty while kUnder's inbox and the named folder still
// show their one row.
TEST_F(ListWorld, NoEnabledAccountEmptiesFilteredViews) {
  for (Account &a : w.accounts) a.enabled = false;
  w.engine->setAccounts(w.accounts);
  EXPECT_TRUE(w.engine->messages(Mailbox::allInboxes()).isEmpty());
  EXPECT_EQ(w.engine->count(Mailbox::allInboxes(), false), 0);
  EXPECT_EQ(w.engine->messages(Mailbox::accountInbox(kUnder)).size(), 1);
  EXPECT_EQ(w.engine->messages(Mailbox::folder(kQuote, "INBOX/Lists")).size(), 1);
}

TEST_F(ListWorld, ScheduledCountSkipsSendsStillInTheirUndoDelay) {
  // Items go straight into the outbox table as pending. The one due in 10 seconds still counts as
  // undoable and is skipped, and the one due in an hour is the single scheduled send.
  auto queue = [&](const QString &id, int inSeconds) {
    OutboxItem item;
    item.id = id;
    item.account = kQuote;
    item.status = "pending";
    item.sendAt = w.clock.now().addSecs(inSeconds);
    w.store->saveOutboxItem(item);
  };
  queue("soon", 10);
  queue("later", 3600);
  EXPECT_EQ(w.engine->count(Mailbox::scheduled(), false), 1);
}

TEST_F(ListWorld, ConversationRowsCarryTheirCounts) {
  w.put(kQuote, "INBOX", 40, "thread reply", FolderRole::inbox, [&](MailMessage &m) {
    m.threadID = "important";
    m.date = w.clock.now();
  });
  // The list is kept in a variable because the iterator found below points into it and is used to
  // the end of the test.
  const QList<MailMessage> rows = w.engine->messages(Mailbox::accountInbox(kQuote));
  auto it = std::find_if(rows.begin(), rows.end(), [](const MailMessage &m) { return m.threadID == "important"; });
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(it->subject, "thread reply") << "the newest message stands for the conversation";
  EXPECT_EQ(it->threadCount, 2);
  EXPECT_EQ(it->threadUnread, 2);
}

TEST_F(ListWorld, SearchKeepsOneMessagePerConversation) {
  // Both subjects contain the search word but share a threadID, so two matching messages must fold
  // into one result.
  w.put(kQuote, "INBOX", 41, "quarterly budget", FolderRole::inbox, [](MailMessage &m) { m.threadID = "budget"; });
  w.put(kQuote, "INBOX", 42, "quarterly budget again", FolderRole::inbox, [](MailMessage &m) { m.threadID = "budget"; });
  EXPECT_EQ(w.engine->search("quarterly").size(), 1);
}

TEST_F(ListWorld, ServerSearchAsksEveryRunningAccount) {
  w.engine->start();
  // The fakes return ids, which the engine turns into stored messages. The last id belongs to no
  // stored row and must drop out, leaving two hits here and one from kUnder.
  w.sync(kQuote).searchResult = {kQuote + "|INBOX|9", kQuote + "|INBOX|10", "missing|INBOX|1"};
  w.sync(kUnder).searchResult = {kUnder + "|INBOX|3"};
  QFuture<QList<MailMessage>> f = w.engine->serverSearch("work");
  // The search finishes over several rounds of queued work, so the loop settles until it is done
  // and gives up after 20 rounds. The assertion after it matters, since result() would block on an
  // unfinished future.
  for (int i = 0; i < 20 && !f.isFinished(); ++i) w.settle();
  ASSERT_TRUE(f.isFinished());
  EXPECT_EQ(w.subjects(f.result()), (QStringList{"b-inbox", "homework", "work"}));
  EXPECT_EQ(w.sync(kQuote).callsOf("search").size(), 1u);
  EXPECT_EQ(w.sync(kUnder).callsOf("search").size(), 1u);
}

TEST_F(ListWorld, RawMessageOfATurnedOffAccountFails) {
  w.engine->start();
  QFuture<QByteArray> f = w.engine->rawMessage(*w.get(kOff + "|INBOX|4"));
  // The failure is ready at once, without settling, because no synchronisation runs for a disabled
  // account.
  ASSERT_TRUE(f.isFinished());
  try {
    // waitForFinished rethrows the exception stored in the future, so the line after it is reached
    // only if the call did not fail.
    f.waitForFinished();
    FAIL() << "expected a failure";
  } catch (const MailNetError &e) {
    EXPECT_EQ(e.errorDescription(), "This account is turned off.");
  }
}

TEST_F(ListWorld, PageOfConversationsLooksPastALongConversation) {
  // Seventy newer messages of one conversation come before every other row.
  for (int i = 0; i < 70; ++i)
    w.put(kQuote, "INBOX", 1000 + i, "chatty", FolderRole::inbox,
          [&](MailMessage &m) { m.date = w.clock.now().addSecs(-60 + i); });
  // The chatty rows are dated from 60 seconds before the clock to 9 after it, and this one 120
  // before, so it ranks 71st by message but second by conversation.
  w.put(kQuote, "INBOX", 2000, "next newest", FolderRole::inbox,
        [&](MailMessage &m) { m.date = w.clock.now().addSecs(-120); });
  // A limit of 2 means two conversations. Cutting the message rows at a small number before
  // grouping would yield only "chatty".
  const QList<MailMessage> page = w.engine->messages(Mailbox::allInboxes(), std::nullopt, 2);
  ASSERT_EQ(page.size(), 2);
  EXPECT_EQ(page[0].threadID, "chatty");
  EXPECT_EQ(page[0].threadCount, 70);
  EXPECT_EQ(page[1].subject, "next newest");
}

TEST_F(ListWorld, ServerSearchKeepsWhatTheOtherAccountsFound) {
  w.engine->start();
  w.sync(kQuote).searchResult = {kQuote + "|INBOX|9"};
  w.sync(kUnder).searchResult = {kUnder + "|INBOX|3"};
  // The first account's search fails: its results are simply missing.
  struct Failing : quirn::test::FakeSync {
    // The future is returned already finished with a stored timeout, so the engine meets the
    // failure when it collects the results.
    QFuture<QStringList> serverSearch(const QString &, int) override {
      QPromise<QStringList> p;
      p.start();
      p.setException(std::make_exception_ptr(MailNetError::timeout()));
      p.finish();
      return p.future();
    }
  };
  // The running fake is stopped before the failing one takes its place. Its prepared hit for uid 9
  // must not appear, which leaves only kUnder's row.
  w.engine->stopSync(kQuote);
  w.engine->addSyncer(kQuote, std::make_shared<Failing>());
  QFuture<QList<MailMessage>> f = w.engine->serverSearch("anything");
  for (int i = 0; i < 20 && !f.isFinished(); ++i) w.settle();
  ASSERT_TRUE(f.isFinished());
  EXPECT_EQ(w.subjects(f.result()), QStringList{"b-inbox"});
}

TEST_F(ListWorld, RawMessageOfARunningAccountReportsAChange) {
  w.engine->start();
  QFuture<QByteArray> f = w.engine->rawMessage(*w.get(kQuote + "|INBOX|1"));
  for (int i = 0; i < 20 && !f.isFinished(); ++i) w.settle();
  ASSERT_TRUE(f.isFinished());
  EXPECT_TRUE(f.result().startsWith("Subject: hi"));
  // The fetch is finished, but its change is not reported yet: changes are gathered for
  // kChangeWindowMs. Reading the revision here and again after the window shows exactly one step.
  const qint64 before = w.engine->revision();
  w.clock.advance(MailEngine::kChangeWindowMs);
  EXPECT_EQ(w.engine->revision(), before + 1) << "fetching may have stored the body";
}

// Opening a conversation reads each body again; only one not stored yet
// changes the row, so only that one is a revision every view reads again.
TEST_F(ListWorld, RawMessageReportsAChangeOnlyWhenItMayStoreTheBody) {
  struct Case {
    const char *name;
    bool bodyLoaded;
    qint64 revisions;
  };
  const Case cases[] = {{"body not stored yet", false, 1}, {"body stored before", true, 0}};
  w.engine->start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailMessage m = *w.get(kQuote + "|INBOX|1");
    // Only the copy handed to rawMessage is altered, not the stored row, so the engine's decision
    // rests on the message it is given.
    m.bodyLoaded = c.bodyLoaded;
    // Letting a full window pass first counts any change still waiting from start() or the
    // previous case, so that it cannot fall into this case's difference.
    w.clock.advance(MailEngine::kChangeWindowMs);
    const qint64 before = w.engine->revision();
    QFuture<QByteArray> f = w.engine->rawMessage(m);
    for (int i = 0; i < 20 && !f.isFinished(); ++i) w.settle();
    ASSERT_TRUE(f.isFinished());
    EXPECT_TRUE(f.result().startsWith("Subject: hi"));
    w.clock.advance(MailEngine::kChangeWindowMs);
    EXPECT_EQ(w.engine->revision(), before + c.revisions);
  }
}
