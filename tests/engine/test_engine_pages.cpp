// Pages of conversations and the sidebar counts on a mixed store: the engine
// reads a page newest first and groups only the chosen conversations from its
// own indexes, and that must give exactly what one plain GROUP BY over every
// matching row gives (same conversations, order, newest row and counts), for
// every view and page size, with held-back moves hidden, and again after the
// store changed under it (new mail, flags, moves, deletes).
#include "store/mailbox_queries.h"
#include "support/engine_world.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <random>

using namespace quirn;
using quirn::test::EngineWorld;

namespace {

const QString kA = "acct'a";
const QString kB = "acct_b";
const QString kOff = "acct-off";

struct PageWorld : ::testing::Test {
  EngineWorld w{"pages", {kA, kB, kOff}};
  std::mt19937 rng{20261231};
  qint64 nextUID = 1;
  int nextSecond = 0;

  int below(int n) { return int(rng() % unsigned(n)); }

  // Distinct dates, so that "the newest row" is one row.
  QDateTime freshDate() { return w.clock.now().addSecs(-25 * 86400 + (nextSecond += 1 + below(3600))); }

  void putRandom(const QString &thread) {
    static const struct {
      const char *folder;
      FolderRole role;
    } kFolders[] = {{"INBOX", FolderRole::inbox},    {"INBOX", FolderRole::inbox},  {"INBOX", FolderRole::inbox},
                    {"Archive", FolderRole::archive}, {"Sent", FolderRole::sent},    {"Trash", FolderRole::trash},
                    {"Lists", FolderRole::other},     {"Spam", FolderRole::spam}};
    static const char *kSubjects[] = {"Lunch", "Your receipt", "Weekly digest", "Plans", "Order confirmation"};
    const QString account = QList<QString>{kA, kA, kB, kOff}.at(below(4));
    const auto &f = kFolders[below(8)];
    const qint64 uid = nextUID++;
    w.put(account, f.folder, uid, kSubjects[below(5)], f.role, [&](MailMessage &m) {
      m.threadID = thread;
      m.date = freshDate();
      m.seen = below(3) == 0;
      m.flagged = below(7) == 0;
      m.hasAttachments = below(5) == 0;
      m.category = below(3) == 0 ? MailCategory::other : MailCategory::important;
      m.tab = m.category == MailCategory::other ? mailTabFromRaw(below(5)).value_or(MailTab::none) : MailTab::none;
      m.isBulk = below(4) == 0;
      if (m.isBulk && below(3) != 0) m.listUnsubscribe = "<https://lists.example.test/u>";
      if (below(6) == 0) m.labels = {below(2) ? "Work" : uid % 2 ? "Homework" : "Été"};
      if (below(5) == 0) m.from.email = "me@example.test";
      m.messageID = QString("<m%1@example.test>").arg(below(3) == 0 ? uid / 2 : uid);  // some copies share one
    });
    const QString id = account + "|" + f.folder + "|" + QString::number(uid);
    if (below(12) == 0) w.setSnooze(id, w.clock.now().addSecs(below(2) ? 3600 : -3600));
  }

  void SetUp() override {
    w.accounts[2].enabled = false;
    w.accounts[0].email = "me@example.test";
    w.engine->setAccounts(w.accounts);
    for (int t = 0; t < 160; ++t) {
      const int size = t % 23 == 0 ? 40 : 1 + below(t % 3 == 0 ? 6 : 2);
      for (int i = 0; i < size; ++i) putRandom(QString("thread-%1").arg(t));
    }
    // Thread ids are outside text (Message-IDs): quotes, backslashes and
    // control characters must reach the grouping as they are.
    for (const QString &t : {QString("<q\"uote@x>"), QString("<back\\slash@x>"), QString("<tab\there\n@x>"),
                             QString("<it's-\u00fc-\u4f1a@x>")})
      for (int i = 0; i < 3; ++i) putRandom(t);
    // Rows without a thread id group as one conversation in a plain GROUP BY.
    for (int i = 0; i < 3; ++i) putRandom("none");
    w.store->run("UPDATE messages SET thread_id=NULL WHERE thread_id='none'");
    plantReplies();
  }

  // Conversations at the edges of Needs Reply and Waiting On: a message of
  // the same second as ours, our address in another case, a sent row
  // without a sender.
  void plantReplies() {
    struct Planted {
      const char *thread;
      const char *folder;
      FolderRole role;
      int secondsAgo;
      const char *from;
    };
    const Planted rows[] = {
        {"same-second-wait", "Sent", FolderRole::sent, 5 * 86400, "me@example.test"},
        {"same-second-wait", "INBOX", FolderRole::inbox, 5 * 86400, "friend@example.test"},
        {"other-case-wait", "Sent", FolderRole::sent, 4 * 86400, "Me@Example.TEST"},
        {"other-case-wait", "Archive", FolderRole::archive, 4 * 86400 - 60, "mE@example.TEST"},
        {"answered-wait", "Sent", FolderRole::sent, 3 * 86400, "me@example.test"},
        {"answered-wait", "Lists", FolderRole::other, 3 * 86400 - 60, "friend@example.test"},
        {"no-sender-wait", "Sent", FolderRole::sent, 2 * 86400, ""},
        {"no-sender-wait", "INBOX", FolderRole::inbox, 2 * 86400 - 60, "friend@example.test"},
        {"same-second-reply", "INBOX", FolderRole::inbox, 6 * 86400, "friend@example.test"},
        {"same-second-reply", "Sent", FolderRole::sent, 6 * 86400, "me@example.test"},
        {"reply-before", "INBOX", FolderRole::inbox, 7 * 86400, "friend@example.test"},
        {"reply-before", "Sent", FolderRole::sent, 7 * 86400 + 60, "me@example.test"},
    };
    for (const Planted &p : rows)
      w.put(kA, p.folder, nextUID++, "Planted", p.role, [&](MailMessage &m) {
        m.threadID = p.thread;
        m.date = w.clock.now().addSecs(-p.secondsAgo);
        m.from.email = p.from;
        m.seen = false;
        m.category = MailCategory::important;
        m.isBulk = false;
        m.answered = false;
      });
    w.store->run("UPDATE messages SET from_addr=NULL WHERE thread_id='no-sender-wait' AND folder_role='sent'");
  }

  // The plain statement: every matching row grouped at once.
  QList<MailMessage> plainGrouping(const Mailbox &box, const std::optional<QString> &account, int limit) {
    const auto f = MailboxQueries::listFilter(box, account, w.engine->queryContext());
    if (!f) return {};
    if (MailboxQueries::listsMessages(box))
      return w.store->messagesForSQL("SELECT " + MailboxQueries::listColumns() + " FROM messages WHERE " + f->sql +
                                         " ORDER BY date DESC LIMIT " + QString::number(limit),
                                     f->values);
    return w.store->messagesForSQL("SELECT " + MailboxQueries::listColumns() +
                                       ", MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread "
                                       "FROM messages NOT INDEXED\nWHERE " +
                                       f->sql + " GROUP BY thread_id ORDER BY maxdate DESC LIMIT " +
                                       QString::number(limit),
                                   f->values);
  }

  void expectPagesMatch(const char *when) {
    struct View {
      const char *name;
      Mailbox box;
      std::optional<QString> account;
    };
    const std::vector<View> views = {
        {"all inboxes", Mailbox::allInboxes(), std::nullopt},
        {"all inboxes of one account", Mailbox::allInboxes(), kB},
        {"important", Mailbox::important(), std::nullopt},
        {"other", Mailbox::other(), std::nullopt},
        {"promotions", Mailbox::tab(MailTab::promotions), std::nullopt},
        {"social", Mailbox::tab(MailTab::social), std::nullopt},
        {"updates", Mailbox::tab(MailTab::updates), std::nullopt},
        {"forums", Mailbox::tab(MailTab::forums), std::nullopt},
        {"forums of one account", Mailbox::tab(MailTab::forums), kB},
        {"account inbox", Mailbox::accountInbox(kA), std::nullopt},
        {"disabled account's inbox", Mailbox::accountInbox(kOff), std::nullopt},
        {"archive", Mailbox::role(FolderRole::archive), std::nullopt},
        {"trash", Mailbox::role(FolderRole::trash), std::nullopt},
        {"sent", Mailbox::role(FolderRole::sent), std::nullopt},
        {"folder", Mailbox::folder(kA, "Lists"), std::nullopt},
        {"label", Mailbox::label("Work"), std::nullopt},
        {"person", Mailbox::person("me@example.test"), std::nullopt},
        {"starred", Mailbox::flagged(), std::nullopt},
        {"snoozed", Mailbox::snoozed(), std::nullopt},
        {"newsletters", Mailbox::newsletters(), std::nullopt},
        {"attachments", Mailbox::attachments(), std::nullopt},
        {"receipts", Mailbox::receipts(), std::nullopt},
        {"needs reply", Mailbox::needsReply(), std::nullopt},
        {"waiting on", Mailbox::waitingOn(), std::nullopt},
    };
    for (const View &v : views)
      for (int limit : {1, 2, 7, 40, 1000}) {
        const QList<MailMessage> expected = plainGrouping(v.box, v.account, limit);
        EXPECT_EQ(w.engine->messages(v.box, v.account, limit), expected)
            << when << ": " << v.name << ", limit " << limit;
        if (limit == 1) {
          EXPECT_EQ(w.engine->hasMessages(v.box, v.account), !expected.isEmpty()) << when << ": any of " << v.name;
        }
      }
  }

  // Where a view's count and list share their rule, its count is the number
  // of conversations the plain grouping finds (COUNT(DISTINCT) leaves out
  // rows without a thread id), and its unread count those with unread mail.
  void expectCountsMatch(const char *when) {
    const QList<Mailbox> boxes = {Mailbox::allInboxes(),          Mailbox::important(),
                                  Mailbox::other(),               Mailbox::tab(MailTab::promotions),
                                  Mailbox::tab(MailTab::social),  Mailbox::accountInbox(kB),
                                  Mailbox::role(FolderRole::sent), Mailbox::role(FolderRole::trash),
                                  Mailbox::folder(kA, "Lists"),   Mailbox::flagged(),
                                  Mailbox::label("Work")};
    for (const Mailbox &box : boxes) {
      // Sent lists messages but counts conversations, so count from the rows.
      QSet<QString> threads, unreadThreads;
      for (const MailMessage &m : plainGrouping(box, std::nullopt, 100000)) {
        if (m.threadID.isEmpty()) continue;
        threads.insert(m.threadID);
        if (MailboxQueries::listsMessages(box) ? !m.seen : m.threadUnread > 0) unreadThreads.insert(m.threadID);
      }
      EXPECT_EQ(w.engine->count(box, false), threads.size()) << when << ": " << qPrintable(box.title());
      EXPECT_EQ(w.engine->count(box, true), unreadThreads.size()) << when << ": unread " << qPrintable(box.title());
    }
    // The inbox views' unread counts in one read: each as the plain grouping
    // of its view and account, a disabled account's own inbox included.
    {
      QList<std::pair<Mailbox, std::optional<QString>>> views;
      for (const std::optional<QString> &account : {std::optional<QString>(), std::optional(kA), std::optional(kB),
                                                    std::optional(kOff), std::optional<QString>("nobody")})
        for (const Mailbox &box : {Mailbox::allInboxes(), Mailbox::important(), Mailbox::other(),
                                   Mailbox::tab(MailTab::promotions), Mailbox::tab(MailTab::social),
                                   Mailbox::tab(MailTab::updates), Mailbox::tab(MailTab::forums)})
          views.push_back({box, account});
      views.push_back({Mailbox::accountInbox(kA), std::nullopt});
      views.push_back({Mailbox::accountInbox(kOff), kB});
      views.push_back({Mailbox::flagged(), std::nullopt});  // not an inbox view: counted on its own
      const QList<qint64> counts = w.engine->inboxUnreadCounts(views);
      ASSERT_EQ(counts.size(), views.size());
      qint64 some = 0;
      for (qsizetype i = 0; i < views.size(); ++i) {
        const auto &[box, account] = views[i];
        QSet<QString> unreadThreads;
        for (const MailMessage &m : plainGrouping(box, account, 100000))
          if (!m.threadID.isEmpty() && m.threadUnread > 0) unreadThreads.insert(m.threadID);
        EXPECT_EQ(counts[i], unreadThreads.size())
            << when << ": unread " << qPrintable(box.title()) << " of " << qPrintable(account.value_or("all"));
        some += counts[i];
      }
      EXPECT_GT(some, 0) << when;
    }
    // The sidebar's labels in one read: as each label's own count, LIKE's
    // folding of ASCII case included (and of nothing else: "été" is not
    // "Été"), and no match inside another name.
    const QStringList names = {"Work", "work", "Homework", "Hom", "Nothing", "Été", "été", "ÉTÉ"};
    const QList<qint64> labelCounts = w.engine->unreadLabelCounts(names);
    ASSERT_EQ(labelCounts.size(), names.size());
    // Against each label's own statement on the store: the engine would
    // answer a count of the same label from what the batch just read.
    for (qsizetype i = 0; i < names.size(); ++i) {
      const auto own = MailboxQueries::countStatement(Mailbox::label(names[i]), true, std::nullopt,
                                                      w.engine->queryContext());
      ASSERT_TRUE(own);
      EXPECT_EQ(labelCounts[i], w.store->queryInt64s(own->sql, own->values).value(0))
          << when << ": " << qPrintable(names[i]);
    }
    EXPECT_GT(labelCounts[0], 0) << when;
    EXPECT_GT(labelCounts[5], 0) << when;
    // The pins' counts in one read: for each mailbox, the unseen entries of
    // its page as the plain grouping gives it, for pages the first scan's
    // window cannot fill, the group of rows without a thread id, an address
    // in other case and one with no mail.
    const QList<Mailbox> pinned = {Mailbox::person("sender@example.test"), Mailbox::person("SENDER@Example.TEST"),
                                   Mailbox::person("me@example.test"),     Mailbox::person("nobody@example.test"),
                                   Mailbox::role(FolderRole::sent),        Mailbox::allInboxes()};
    for (int limit : {1, 2, 7, 50, 1000}) {
      const QList<qint64> unread = w.engine->unreadAmongNewest(pinned, limit);
      ASSERT_EQ(unread.size(), pinned.size());
      for (qsizetype i = 0; i < pinned.size(); ++i) {
        const QList<MailMessage> page = plainGrouping(pinned[i], std::nullopt, limit);
        EXPECT_EQ(unread[i], std::count_if(page.cbegin(), page.cend(), [](const MailMessage &m) { return !m.seen; }))
            << when << ": " << qPrintable(pinned[i].title()) << " " << qPrintable(pinned[i].text()) << ", limit "
            << limit;
      }
    }
    // These two count their list, at most 200 conversations.
    for (const Mailbox &box : {Mailbox::needsReply(), Mailbox::waitingOn()})
      for (bool unread : {false, true})
        EXPECT_EQ(w.engine->count(box, unread), plainGrouping(box, std::nullopt, 200).size())
            << when << ": " << qPrintable(box.title());
    // Their counts stop at the limit, for one account too.
    for (const std::optional<QString> &account : {std::optional<QString>(), std::optional(kB)})
      for (int limit : {1, 2, 7, 40, 200}) {
        const std::string what =
            std::string(when) + ", " + qPrintable(account.value_or("all")) + ", limit " + std::to_string(limit);
        EXPECT_EQ(MailboxQueries::needsReplyCount(*w.store, account, w.engine->queryContext(), limit),
                  plainGrouping(Mailbox::needsReply(), account, limit).size())
            << what;
        EXPECT_EQ(MailboxQueries::waitingOnCount(*w.store, account, w.engine->queryContext(), limit),
                  plainGrouping(Mailbox::waitingOn(), account, limit).size())
            << what;
      }

    // Newsletters count the inbox only, while the list also takes the archive.
    const qint64 inboxNewsletters =
        w.store
            ->queryInt64s("SELECT COUNT(DISTINCT thread_id) FROM messages NOT INDEXED WHERE account IN (?,?) AND "
                          "folder_role='inbox' AND is_bulk=1 AND list_unsub IS NOT NULL AND seen=0 AND "
                          "(snooze_until IS NULL OR snooze_until <= ?)" +
                              w.engine->hiddenFilterSQL(),
                          {kA, kB, toUnixSeconds(w.clock.now())})
            .value(0);
    EXPECT_EQ(w.engine->count(Mailbox::newsletters(), true), inboxNewsletters) << when;
  }

  // The planted edges, before anything changed them, are where the counts
  // above must agree with the lists: answered only by a later message from
  // someone else, and a reply of ours of the same second counts.
  void expectPlantedEdges(const char *when) {
    QSet<QString> waiting, needing;
    for (const MailMessage &m : plainGrouping(Mailbox::waitingOn(), std::nullopt, 1000)) waiting.insert(m.threadID);
    for (const MailMessage &m : plainGrouping(Mailbox::needsReply(), std::nullopt, 1000)) needing.insert(m.threadID);
    for (const char *t : {"same-second-wait", "other-case-wait", "no-sender-wait"})
      EXPECT_TRUE(waiting.contains(t)) << when << ": " << t;
    EXPECT_FALSE(waiting.contains("answered-wait")) << when;
    EXPECT_TRUE(needing.contains("reply-before")) << when;
    EXPECT_FALSE(needing.contains("same-second-reply")) << when;
  }

  // As the shell does after the first frame: made by the engine's helper,
  // after which views are told to query again.
  void makeListIndexes() {
    const qint64 revision = w.engine->revision();
    w.engine->makeListIndexes();
    for (int i = 0; i < 6000 && w.engine->makingListIndexes(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (w.engine->makingListIndexes()) QThread::msleep(10);
    }
    ASSERT_FALSE(w.engine->makingListIndexes());
    EXPECT_EQ(w.store->missingListIndexes(), QStringList());
    w.clock.advance(MailEngine::kChangeWindowMs);
    EXPECT_EQ(w.engine->revision(), revision + 1) << "views were not told to query again";
  }
};

}  // namespace

TEST_F(PageWorld, PagesAndCountsMatchThePlainStatements) {
  // A first start: until the list indexes are made, the schema's own
  // indexes give the same answers.
  ASSERT_FALSE(w.store->missingListIndexes().isEmpty());
  expectPagesMatch("before the list indexes");
  expectCountsMatch("before the list indexes");
  expectPlantedEdges("before the list indexes");
  makeListIndexes();
  expectPagesMatch("at first");
  expectCountsMatch("at first");
  expectPlantedEdges("at first");

  // New mail, read and starred changes, a move between folders and deletes.
  for (int i = 0; i < 30; ++i) putRandom(QString("thread-%1").arg(below(200)));
  w.store->run("UPDATE messages SET seen=1 WHERE uid % 5 = 0");
  w.store->run("UPDATE messages SET seen=0, flagged=1 WHERE uid % 11 = 0");
  w.store->run("UPDATE messages SET folder_role='archive', folder='Archive' WHERE folder_role='inbox' AND uid % 7 = 0");
  w.store->run("DELETE FROM messages WHERE uid % 13 = 0");
  expectPagesMatch("after changes");
  expectCountsMatch("after changes");

  // A snooze whose time has come brings its rows back without a write.
  w.clock.advanceSecs(7200);
  expectPagesMatch("after the snoozes ended");
  expectCountsMatch("after the snoozes ended");
}

TEST_F(PageWorld, PagesLeaveOutHeldBackMovesLikeThePlainStatement) {
  makeListIndexes();
  QList<MailMessage> some = w.engine->messages(Mailbox::allInboxes(), std::nullopt, 25);
  some.remove(0, 5);
  w.engine->archive(some);
  ASSERT_FALSE(w.engine->hidden().isEmpty());
  expectPagesMatch("with held-back moves");
  expectCountsMatch("with held-back moves");
}

// Making the engine's conversation index can fail (a file another program
// holds locked, a full disk); pages then group through the schema's index.
TEST_F(PageWorld, PagesStayRightWhenTheConversationIndexCannotBeMade) {
  ASSERT_TRUE(w.store->exec("CREATE TABLE idx_engine_thread(x)"));  // takes the index's name
  expectPagesMatch("without the conversation index");
  EXPECT_TRUE(w.store->queryInt64s("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='idx_engine_thread'")
                  .value(0) == 0);
}

// Copies of one message in two folders share its date: where they disagree
// on seen, a pin's count is the page's own newest row, as the page picks it.
TEST_F(PageWorld, PinCountsFollowThePageWhereNewestRowsTie) {
  makeListIndexes();
  const QDateTime at = w.clock.now().addSecs(-3600);
  int uid = 90000;
  const auto copy = [&](const QString &thread, const char *folder, FolderRole role, bool seen, int secondsBefore) {
    w.put(kA, folder, ++uid, "Tied", role, [&](MailMessage &m) {
      m.threadID = thread;
      m.from.email = "tie@example.test";
      m.date = at.addSecs(-secondsBefore);
      m.seen = seen;
    });
  };
  for (int t = 0; t < 12; ++t) {
    const QString thread = QString("tie-%1").arg(t);
    // Stored in either order: which copy an index reads first differs.
    if (t % 4 < 2) copy(thread, "INBOX", FolderRole::inbox, t % 3 == 0, t * 60);
    copy(thread, "Archive", FolderRole::archive, t % 2 == 0, t * 60);
    if (t % 4 >= 2) copy(thread, "INBOX", FolderRole::inbox, t % 3 == 0, t * 60);
    copy(thread, "Archive", FolderRole::archive, false, t * 60 + 30);  // older: never the newest
  }
  const Mailbox tie = Mailbox::person("tie@example.test");
  for (int limit : {1, 2, 5, 12, 50}) {
    const QList<MailMessage> page = w.engine->messages(tie, std::nullopt, limit);
    EXPECT_EQ(w.engine->unreadAmongNewest({tie}, limit).value(0),
              std::count_if(page.cbegin(), page.cend(), [](const MailMessage &m) { return !m.seen; }))
        << "limit " << limit;
  }
}

// The list's page is kept across revisions and brought up to date from the
// conversations written since. After each kind of change, made one after
// another on each view, the page must be what the plain grouping gives, and
// small changes must have been taken in without reading the page again
// (else this would test only the full read); changes the journal cannot
// name must be read in full.
TEST_F(PageWorld, KeptPagesFollowEachChangeAsTheFullQueryDoes) {
  makeListIndexes();
  enum class Read { spliced, full, either };
  struct Change {
    const char *name;
    Read read;
    // Given the view's page before the change (rows may be few or none).
    std::function<void(PageWorld &, const QList<MailMessage> &)> apply;
  };
  // A shown conversation (or any stored row, for an empty view).
  const auto pick = [](PageWorld &p, const QList<MailMessage> &page, int at) -> MailMessage {
    if (!page.isEmpty()) return page[std::min<qsizetype>(at, page.size() - 1)];
    return p.w.store->messagesForSQL("SELECT * FROM messages ORDER BY rowid LIMIT 1", {}).value(0);
  };
  const auto newRow = [](PageWorld &p, const QString &thread, const QDateTime &date,
                         const std::function<void(MailMessage &)> &more = {}) {
    p.w.put(kA, "INBOX", p.nextUID++, "Kept", FolderRole::inbox, [&](MailMessage &m) {
      m.threadID = thread;
      m.date = date;
      m.seen = false;
      m.flagged = true;
      m.hasAttachments = true;
      m.labels = {"Work"};
      m.from.email = "me@example.test";
      m.category = MailCategory::important;
      if (more) more(m);
    });
  };
  int fresh = 0;
  struct View {
    const char *name;
    Mailbox box;
    std::optional<QString> account;
  };
  const View *view = nullptr;
  int limit = 0;
  const auto readElsewhere = [&](PageWorld &p, const QList<MailMessage> &page) {
    MailStore other(p.w.store->path());
    ASSERT_TRUE(other.run("UPDATE messages SET seen=1-seen WHERE id=?", {pick(p, page, 0).id}));
  };
  const auto farBelow = [&](PageWorld &p, const QList<MailMessage> &) {
    newRow(p, "thread-150", p.w.clock.now().addSecs(-40 * 86400 - fresh++));
  };
  const std::vector<Change> changes = {
      {"a reply in a shown conversation", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         newRow(p, pick(p, page, 3).threadID, p.w.clock.now().addSecs(-1 - fresh++));
       }},
      {"a new conversation on top", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &) {
         newRow(p, QString("kept-new-%1").arg(fresh), p.w.clock.now().addSecs(-1 - fresh++));
       }},
      {"a message of a conversation far below the page", Read::spliced, farBelow},
      {"the newest row of a shown conversation read", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->run("UPDATE messages SET seen=1-seen WHERE id=?", {pick(p, page, 1).id});
       }},
      {"a shown row unstarred and another starred", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->run("UPDATE messages SET flagged=1-flagged WHERE id IN (?,?)",
                        {pick(p, page, 0).id, pick(p, page, 5).id});
       }},
      {"a shown message moved to the archive", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->run("UPDATE messages SET folder='Archive', folder_role='archive' WHERE id=?",
                        {pick(p, page, 2).id});
       }},
      {"a shown conversation deleted whole", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->run("DELETE FROM messages WHERE thread_id=?", {pick(p, page, 4).threadID});
       }},
      {"a message deleted by the store", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) { p.w.store->deleteMessage(pick(p, page, 0).id); }},
      {"a message moved to another conversation", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->run("UPDATE messages SET thread_id=? WHERE id=?", {pick(p, page, 6).threadID, pick(p, page, 0).id});
       }},
      {"a message stored again under another conversation", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         std::optional<MailMessage> m = p.w.get(pick(p, page, 1).id);
         ASSERT_TRUE(m);
         m->threadID = "kept-regrouped";
         p.w.store->upsertMessages(*m);
       }},
      {"a shown conversation given a thread id no longer", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->run("UPDATE messages SET thread_id=NULL WHERE thread_id=?", {pick(p, page, 2).threadID});
       }},
      {"a shown conversation snoozed for an hour", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.setSnooze(pick(p, page, 0).id, p.w.clock.now().addSecs(3600));
       }},
      {"the hour passed: the snooze ended without a write", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &) { p.w.clock.advanceSecs(3601); }},
      {"a change rolled back", Read::spliced,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         p.w.store->exec("BEGIN");
         p.w.store->run("DELETE FROM messages WHERE id=?", {pick(p, page, 0).id});
         p.w.store->exec("ROLLBACK");
       }},
      {"a row read through another connection", Read::full, readElsewhere},
      {"more conversations than one update re-reads", Read::full,
       [&](PageWorld &p, const QList<MailMessage> &) {
         for (int i = 0; i <= KeptPages::kMostTouched; ++i)
           newRow(p, QString("kept-many-%1").arg(fresh), p.w.clock.now().addSecs(-1 - fresh++));
       }},
      {"a move held back (its rows hidden)", Read::full,
       [&](PageWorld &p, const QList<MailMessage> &) {
         // Not every conversation can be archived (one held back already).
         for (const MailMessage &m : p.w.engine->messages(Mailbox::allInboxes(), std::nullopt, 20))
           if (p.w.engine->hidden().isEmpty()) p.w.engine->archive({m});
         ASSERT_FALSE(p.w.engine->hidden().isEmpty());
       }},
      {"nothing changed", Read::either, [](PageWorld &, const QList<MailMessage> &) {}},
      {"a second move held back beside the first", Read::full,
       [&](PageWorld &p, const QList<MailMessage> &) {
         const qsizetype held = p.w.engine->hidden().size();
         for (const MailMessage &m : p.w.engine->messages(Mailbox::allInboxes(), std::nullopt, 20))
           if (p.w.engine->hidden().size() == held) p.w.engine->archive({m});
         ASSERT_GT(p.w.engine->hidden().size(), held);
       }},
      {"both held-back moves undone", Read::full,
       [&](PageWorld &p, const QList<MailMessage> &) {
         p.w.engine->undo();
         p.w.engine->undo();
         ASSERT_TRUE(p.w.engine->hidden().isEmpty());
       }},
      {"shown conversations deleted one after another", Read::either,
       [&](PageWorld &p, const QList<MailMessage> &page) {
         for (int i = 0; i < 4; ++i)
           p.w.store->run("DELETE FROM messages WHERE thread_id=?", {pick(p, page, i).threadID});
       }},
      // A page read afresh, an old conversation touched below it, then as
      // many conversations deleted from the top as are kept beyond the page:
      // the conversations that now fill the page were never read.
      {"a row read through another connection, again", Read::full, readElsewhere},
      {"a message of a conversation far below the page, again", Read::spliced, farBelow},
      {"as many of the newest conversations deleted as are kept beyond the page", Read::either,
       [&](PageWorld &p, const QList<MailMessage> &) {
         for (const MailMessage &m : p.plainGrouping(view->box, view->account, KeptPages::reserveFor(limit)))
           p.w.store->run("DELETE FROM messages WHERE thread_id IS ?",
                          {m.threadID.isEmpty() ? MailStore::Value(std::nullopt) : MailStore::Value(m.threadID)});
       }},
  };
  const std::vector<View> views = {
      {"all inboxes", Mailbox::allInboxes(), std::nullopt},
      {"important of one account", Mailbox::important(), kA},
      {"promotions", Mailbox::tab(MailTab::promotions), std::nullopt},
      {"account inbox", Mailbox::accountInbox(kA), std::nullopt},
      {"disabled account's inbox", Mailbox::accountInbox(kOff), std::nullopt},
      {"starred", Mailbox::flagged(), std::nullopt},
      {"label", Mailbox::label("Work"), std::nullopt},
      {"snoozed", Mailbox::snoozed(), std::nullopt},
      {"folder", Mailbox::folder(kA, "INBOX"), std::nullopt},
      {"person", Mailbox::person("me@example.test"), std::nullopt},
      {"trash", Mailbox::role(FolderRole::trash), std::nullopt},
  };
  for (const int pageSize : {7, 40, 1000})
    for (const View &v : views) {
      view = &v;
      limit = pageSize;
      const auto check = [&](const std::string &when) {
        EXPECT_EQ(w.engine->messages(v.box, v.account, limit), plainGrouping(v.box, v.account, limit))
            << v.name << ", limit " << limit << ", " << when;
      };
      check("first read");
      for (const Change &c : changes) {
        const QList<MailMessage> page = w.engine->messages(v.box, v.account, limit);
        c.apply(*this, page);
        const qint64 spliced = w.engine->keptPages().spliced(), full = w.engine->keptPages().readInFull();
        check(c.name);
        if (c.read == Read::spliced)
          EXPECT_EQ(w.engine->keptPages().spliced(), spliced + 1) << v.name << ", limit " << limit << ", " << c.name;
        if (c.read == Read::full)
          EXPECT_EQ(w.engine->keptPages().readInFull(), full + 1) << v.name << ", limit " << limit << ", " << c.name;
      }
    }
}

// Conversations of the same date are in no order the statement promises; a
// kept page keeps the order it read them in across a flag or read change, so
// that the list does not move (and rebuild) rows nobody moved.
TEST_F(PageWorld, KeptPagesKeepTheOrderOfConversationsOfOneDate) {
  makeListIndexes();
  const QDateTime at = w.clock.now().addSecs(-60);
  for (int t = 0; t < 4; ++t)
    w.put(kA, "INBOX", 95000 + t, "Same second", FolderRole::inbox, [&](MailMessage &m) {
      m.threadID = QString("same-second-%1").arg(t);
      m.date = at;
      m.category = MailCategory::important;
    });
  const QList<MailMessage> before = w.engine->messages(Mailbox::allInboxes(), std::nullopt, 40);
  QList<qsizetype> tied;
  for (qsizetype i = 0; i < before.size(); ++i)
    if (before[i].date == at) tied << i;
  ASSERT_EQ(tied.size(), 4);
  for (const qsizetype i : tied) {
    const qint64 spliced = w.engine->keptPages().spliced();
    const QList<MailMessage> shown = w.engine->messages(Mailbox::allInboxes(), std::nullopt, 40);
    w.store->run("UPDATE messages SET flagged=1-flagged, seen=1-seen WHERE id=?", {shown[i].id});
    QList<MailMessage> expected = shown;
    expected[i] = *w.store->messagesForSQL("SELECT " + MailboxQueries::listColumns() +
                                               ", 1 AS tcount, seen=0 AS tunread FROM messages WHERE id=?",
                                           {shown[i].id})
                       .cbegin();
    EXPECT_EQ(w.engine->messages(Mailbox::allInboxes(), std::nullopt, 40), expected) << "row " << i;
    EXPECT_EQ(w.engine->keptPages().spliced(), spliced + 2) << "row " << i;
  }
}
