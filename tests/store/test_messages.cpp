#include "store/mail_store.h"

#include "model/thread_key.h"

#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <thread>

using namespace quirn;
using namespace quirn::test;

namespace {

struct MessagesTest : ::testing::Test {
  QString path = freshDatabasePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
  MailStore store{path};

  qint64 ftsRows(const QString &id) {
    RawDb raw(path);
    return raw.integer("SELECT COUNT(*) FROM fts WHERE id='" + id + "'");
  }
  bool ftsLinked() {
    RawDb raw(path);
    return raw.integer("SELECT COUNT(*) FROM fts") ==
           raw.integer("SELECT COUNT(*) FROM fts JOIN messages m ON m.rowid = fts.rowid AND m.id = fts.id");
  }
  QStringList ids(const QList<MailMessage> &list) {
    QStringList out;
    for (const auto &m : list) out << m.id;
    return out;
  }
};

}  // namespace

TEST_F(MessagesTest, RoundTripOfEveryStoredField) {
  MailMessage m = makeMessage("a1", "INBOX", 7, "Zoë's report");
  m.inReplyTo = "<parent@x>";
  m.references = {"<root@x>", "<parent@x>"};
  m.threadID = "<root@x>";
  m.cc = {Address{QString("Lee, Carol"), "carol@x.org"}};
  m.replyTo = {Address{std::nullopt, "reply@x.org"}};
  m.seen = m.flagged = m.answered = m.hasAttachments = m.isBulk = m.listUnsubscribePost = true;
  m.category = MailCategory::other;
  m.tab = MailTab::updates;
  m.listUnsubscribe = "<mailto:u@x.org>";
  m.labels = {"Work", "Later"};
  m.folderRole = FolderRole::inbox;
  ASSERT_TRUE(store.upsertMessages(m));
  const auto back = store.message(m.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
}

TEST_F(MessagesTest, SecondStoreChangesOnlyFlagsRoleAndNonEmptyLabels) {
  MailMessage m = makeMessage("a1", "INBOX", 1, "Original subject");
  m.labels = {"Keep"};
  ASSERT_TRUE(store.upsertMessages(m));
  MailMessage again = m;
  again.subject = "Changed subject";
  again.seen = true;
  again.flagged = true;
  again.folderRole = FolderRole::archive;
  again.category = MailCategory::other;
  again.labels = {};
  ASSERT_TRUE(store.upsertMessages(again));
  auto got = store.message(m.id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->subject, "Original subject");
  EXPECT_TRUE(got->seen);
  EXPECT_TRUE(got->flagged);
  EXPECT_EQ(got->folderRole, FolderRole::archive);
  EXPECT_EQ(got->category, MailCategory::important);
  EXPECT_EQ(got->labels, QStringList{"Keep"});
  again.labels = {"One", "Two"};
  ASSERT_TRUE(store.upsertMessages(again));
  EXPECT_EQ(store.message(m.id)->labels, (QStringList{"One", "Two"}));
  EXPECT_EQ(ftsRows(m.id), 1);
  EXPECT_TRUE(ftsLinked());
}

// Each pass stores its known messages' flags again, and most are as stored.
// Such a write must leave the store as it was, or every kept read of the
// lists would be read again after each pass; a write that changes one value
// still lands.
TEST_F(MessagesTest, WritesOfWhatIsStoredChangeNothingAndOthersLand) {
  MailMessage m = makeMessage("a1", "INBOX", 1, "Subject");
  m.labels = {"Keep"};
  m.flagged = true;
  struct Case {
    const char *name;
    std::function<bool(MailStore &, MailMessage &)> write;
    bool changes;
  };
  const Case cases[] = {
      {"flags as stored", [](MailStore &s, MailMessage &x) { return s.setServerFlags(x.id, false, true, false); },
       false},
      {"the same message again", [](MailStore &s, MailMessage &x) { return s.upsertMessages(x); }, false},
      {"again without labels",
       [](MailStore &s, MailMessage &x) {
         MailMessage y = x;
         y.labels = {};
         return s.upsertMessages(y);
       },
       false},
      {"server says seen",
       [](MailStore &s, MailMessage &x) {
         x.seen = true;
         return s.setServerFlags(x.id, true, true, false);
       },
       true},
      {"server says answered",
       [](MailStore &s, MailMessage &x) {
         x.answered = true;
         return s.setServerFlags(x.id, false, true, true);
       },
       true},
      {"stored again unflagged",
       [](MailStore &s, MailMessage &x) {
         x.flagged = false;
         return s.upsertMessages(x);
       },
       true},
      {"stored again in another role",
       [](MailStore &s, MailMessage &x) {
         x.folderRole = FolderRole::archive;
         return s.upsertMessages(x);
       },
       true},
      {"stored again with other labels",
       [](MailStore &s, MailMessage &x) {
         x.labels = {"Other"};
         return s.upsertMessages(x);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString where = freshDatabasePath(QString(QStringLiteral("unchanged-") + c.name).replace(' ', '-'));
    MailStore s(where);
    ASSERT_TRUE(s.upsertMessages(m));
    MailMessage expected = m;
    const std::optional<MailStore::ChangeStamp> before = s.changeStamp();
    ASSERT_TRUE(before);
    ASSERT_TRUE(c.write(s, expected));
    EXPECT_EQ(s.changeStamp() != before, c.changes);
    const std::optional<MailMessage> back = s.message(m.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, expected);
  }
}

TEST_F(MessagesTest, NoFullTextRowWithoutItsMessageRow) {
  ASSERT_TRUE(store.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.subject = 'refused' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
  const qsizetype mark = logMark();
  EXPECT_FALSE(store.upsertMessages(makeMessage("a1", "INBOX", 1, "refused")));
  EXPECT_TRUE(logSince(mark).contains("store: step refused by test"));
  EXPECT_EQ(ftsRows("a1|INBOX|1"), 0);
  EXPECT_TRUE(store.search("refused", 10).isEmpty());
}

// Rowids of deleted rows are reused; a full-text row left behind by a writer
// that removed only the message must not stand in for the new message.
TEST_F(MessagesTest, StaleFullTextRowUnderAReusedRowidIsReplaced) {
  ASSERT_TRUE(store.upsertMessages(makeMessage("a1", "INBOX", 1, "first")));
  ASSERT_TRUE(store.run("DELETE FROM messages WHERE id='a1|INBOX|1'"));  // fts row left behind
  ASSERT_TRUE(store.upsertMessages(makeMessage("a1", "INBOX", 2, "second")));
  EXPECT_EQ(ids(store.search("second", 10)), QStringList{"a1|INBOX|2"});
  EXPECT_EQ(ftsRows("a1|INBOX|1"), 0);
  EXPECT_TRUE(ftsLinked());
}

TEST_F(MessagesTest, DeleteRekeyAndBodyKeepTheFullTextRowLinked) {
  ASSERT_TRUE(store.upsertMessages(QList<MailMessage>{makeMessage("a1", "INBOX", 1, "alpha"),
                                                      makeMessage("a1", "INBOX", 2, "beta"),
                                                      makeMessage("a1", "Archive", 9, "beta copy")}));
  ASSERT_TRUE(store.rekeyMessage("a1|INBOX|2", "a1|Archive|9", "Archive", 9, FolderRole::archive));
  EXPECT_FALSE(store.message("a1|INBOX|2"));
  const auto moved = store.message("a1|Archive|9");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->subject, "beta");  // the moved row, not the copy that gave way
  EXPECT_EQ(ids(store.search("beta", 10)), QStringList{"a1|Archive|9"});
  ASSERT_TRUE(store.setFullTextBody("a1|INBOX|1", "the quarterly numbers"));
  EXPECT_EQ(ids(store.search("quarter", 10)), QStringList{"a1|INBOX|1"});
  ASSERT_TRUE(store.deleteMessage("a1|INBOX|1"));
  EXPECT_TRUE(store.search("alpha", 10).isEmpty());
  EXPECT_EQ(ftsRows("a1|INBOX|1"), 0);
  EXPECT_TRUE(ftsLinked());
}

// A download's bodies go in together: newest first as it stores them, a
// message deleted before its body came, and a batch a failing write undoes
// whole (its bodies are then fetched again, none half stored).
TEST_F(MessagesTest, BodiesStoredTogetherAreEachFoundAndAFailedWriteStoresNone) {
  QList<MailMessage> rows;
  for (int uid = 1; uid <= 6; ++uid) {
    MailMessage m = makeMessage("a1", "INBOX", uid, QString("note %1").arg(uid));
    m.date = QDateTime::fromSecsSinceEpoch(1700000000 + uid * 60);
    rows << m;
  }
  ASSERT_TRUE(store.upsertMessages(rows));
  ASSERT_TRUE(store.deleteMessage("a1|INBOX|4"));
  std::vector<MailStore::LoadedBody> bodies(6);
  QList<std::pair<QString, const MailStore::LoadedBody *>> batch;
  for (int uid = 6; uid >= 1; --uid) {
    MailStore::LoadedBody &b = bodies[size_t(uid - 1)];
    b.text = QString("text of letter%1").arg(uid);
    b.fullText = QString("zebra%1 giraffe").arg(uid);
    batch.push_back({QString("a1|INBOX|%1").arg(uid), &b});
  }
  EXPECT_EQ(store.storeLoadedBodies(batch), (QList<bool>{true, true, false, true, true, true}));
  for (int uid : {1, 2, 3, 5, 6}) {
    const QString id = QString("a1|INBOX|%1").arg(uid);
    EXPECT_EQ(ids(store.search(QString("zebra%1").arg(uid), 10)), QStringList{id});
    const auto row = store.message(id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->bodyLoaded);
  }
  EXPECT_EQ(ids(store.search("giraffe", 10)).size(), 5);
  EXPECT_TRUE(ftsLinked());

  // A write that fails part way: every row of the batch stays unloaded.
  ASSERT_TRUE(store.upsertMessages(QList<MailMessage>{makeMessage("a1", "INBOX", 7, "seven"),
                                                      makeMessage("a1", "INBOX", 8, "eight")}));
  ASSERT_TRUE(store.exec("CREATE TEMP TRIGGER refuse_eight BEFORE UPDATE OF body_text ON main.messages "
                         "WHEN NEW.id = 'a1|INBOX|8' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  MailStore::LoadedBody seven, eight;
  seven.text = eight.text = "late";
  seven.fullText = eight.fullText = "okapi";
  EXPECT_EQ(store.storeLoadedBodies({{"a1|INBOX|7", &seven}, {"a1|INBOX|8", &eight}}), (QList<bool>{false, false}));
  EXPECT_FALSE(store.message("a1|INBOX|7")->bodyLoaded);
  EXPECT_TRUE(store.search("okapi", 10).isEmpty());
  EXPECT_FALSE(store.inTransaction());
}

// A rekey that cannot finish leaves both rows as they were: the copy stored
// under the new id is the only stored form of the message until the next
// synchronisation, so it must not give way to a move that did not happen.
TEST_F(MessagesTest, RekeyThatCannotFinishChangesNothing) {
  const struct {
    const char *name;
    const char *source;   // the id given as the old one
    const char *trigger;  // makes a step fail, or none
  } cases[] = {
      {"source not stored", "a1|INBOX|404", nullptr},
      {"row update refused", "a1|INBOX|2",
       "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF id ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store.exec("DROP TRIGGER IF EXISTS temp.refuse"));
    ASSERT_TRUE(store.exec("DELETE FROM fts"));
    ASSERT_TRUE(store.exec("DELETE FROM messages"));
    ASSERT_TRUE(store.upsertMessages(QList<MailMessage>{makeMessage("a1", "INBOX", 2, "beta"),
                                                        makeMessage("a1", "Archive", 9, "beta copy")}));
    if (c.trigger) ASSERT_TRUE(store.exec(c.trigger));
    for (bool inOuterTransaction : {false, true}) {
      SCOPED_TRACE(inOuterTransaction ? "inside a transaction" : "alone");
      std::optional<MailStore::Transaction> outer;
      if (inOuterTransaction) outer.emplace(store);
      EXPECT_FALSE(store.rekeyMessage(c.source, "a1|Archive|9", "Archive", 9, FolderRole::archive));
      if (outer) EXPECT_TRUE(outer->commit());
      const auto copy = store.message("a1|Archive|9");
      ASSERT_TRUE(copy);
      EXPECT_EQ(copy->subject, "beta copy");
      EXPECT_EQ(copy->folderRole, FolderRole::inbox);
      ASSERT_TRUE(store.message("a1|INBOX|2"));
      EXPECT_EQ(ids(store.search("copy", 10)), QStringList{"a1|Archive|9"});
      EXPECT_EQ(ftsRows("a1|INBOX|2"), 1);
      EXPECT_TRUE(ftsLinked());
      EXPECT_FALSE(store.inTransaction());
    }
  }
}

TEST_F(MessagesTest, ConversationListsAndOneConversation) {
  QList<MailMessage> chunk;
  auto add = [&](const char *folder, qint64 uid, const char *thread, FolderRole role, bool seen, const char *mid) {
    MailMessage m = makeMessage("a1", folder, uid, QString("msg %1").arg(uid), role);
    m.threadID = thread;
    m.seen = seen;
    m.messageID = mid;
    chunk << m;
  };
  add("INBOX", 1, "t1", FolderRole::inbox, true, "<1@x>");
  add("INBOX", 5, "t1", FolderRole::inbox, false, "<5@x>");
  add("All", 6, "t1", FolderRole::all, false, "<5@x>");  // the same message in All Mail
  add("Sent", 3, "t1", FolderRole::sent, true, "<3@x>");
  add("INBOX", 4, "t2", FolderRole::inbox, false, "<4@x>");
  add("INBOX", 2, "t3", FolderRole::inbox, true, "");
  ASSERT_TRUE(store.upsertMessages(chunk));

  const auto conv = store.thread("t1");
  EXPECT_EQ(ids(conv), (QStringList{"a1|INBOX|1", "a1|Sent|3", "a1|INBOX|5"}));

  const auto page = store.threads("folder_role='inbox'", {}, 10);
  ASSERT_EQ(page.size(), 3);
  EXPECT_EQ(page[0].threadID, "t1");
  EXPECT_EQ(page[0].id, "a1|INBOX|5");  // the newest row carries the fields
  EXPECT_EQ(page[0].threadCount, 2);
  EXPECT_EQ(page[0].threadUnread, 1);
  EXPECT_EQ(page[1].threadID, "t2");
  EXPECT_EQ(store.threads("account=?", {"a1"}, 1).size(), 1);

  EXPECT_EQ(ids(store.messages("folder_role=?", {"inbox"}, 2)), (QStringList{"a1|INBOX|5", "a1|INBOX|4"}));
  EXPECT_EQ(store.message("a1|INBOX|4")->threadCount, 1);
}

namespace {

// A message of a conversation test: its Message-ID, the one it answers and
// its References, keyed as synchronisation keys it from its headers alone.
struct Linked {
  const char *name;
  const char *inReplyTo = nullptr;
  QStringList references{};
  const char *gmailThread = nullptr;
};

QString mid(const QString &name) { return "<" + name + "@x>"; }

MailMessage linkedMessage(const Linked &l, qint64 uid) {
  MailMessage m = makeMessage("a1", "INBOX", uid, l.name);
  m.messageID = mid(l.name);
  if (l.inReplyTo) m.inReplyTo = mid(l.inReplyTo);
  for (const QString &r : l.references) m.references << mid(r);
  m.threadID = l.gmailThread ? QString("gm:") + l.gmailThread : headerThreadKey(m);
  return m;
}

}  // namespace

// Whatever order a conversation's messages are stored in, one by one or in
// one batch, the messages that name each other end up under one key, the
// same key each time; what names nothing stored stays apart.
TEST_F(MessagesTest, MessagesThatNameEachOtherJoinOneConversationInAnyOrder) {
  struct Case {
    const char *name;
    QList<Linked> messages;
    QList<QStringList> conversations;  // the expected groups, by name
  };
  const QList<Case> cases = {
      {"a reply naming only its parent, which answers another",
       {{"r"}, {"p", "r", {"r"}}, {"c", "p"}},
       {{"c", "p", "r"}}},
      {"a reply whose References lack the first message",
       {{"r"}, {"p", "r", {"r"}}, {"c", "p", {"p"}}},
       {{"c", "p", "r"}}},
      {"replies stored before a parent whose own parent is missing",
       {{"p", "r", {"r"}}, {"c1", "p"}, {"c2", "p"}, {"other"}},
       {{"c1", "c2", "p"}, {"other"}}},
      {"a chain of replies each naming only its parent",
       {{"a"}, {"b", "a"}, {"c", "b"}, {"d", "c"}},
       {{"a", "b", "c", "d"}}},
      {"Gmail's threads stay as the server made them",
       {{"g1", nullptr, {}, "7"}, {"g2", "g1", {"g1"}, "8"}, {"plain", "g1"}},
       {{"g1"}, {"g2"}, {"plain"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QList<int> order(c.messages.size());
    std::iota(order.begin(), order.end(), 0);
    std::optional<QHash<QString, QString>> first;  // the keys of the first order
    do {
      for (const bool oneBatch : {false, true}) {
        SCOPED_TRACE(oneBatch ? "one batch" : "one at a time");
        QStringList names;
        for (int i : order) names << c.messages[i].name;
        SCOPED_TRACE(names.join(' ').toStdString());
        store.run("DELETE FROM messages");
        QList<MailMessage> batch;
        for (int i : order) {
          QList<MailMessage> one{linkedMessage(c.messages[i], i + 1)};
          if (oneBatch) {
            batch << one;
            continue;
          }
          ASSERT_TRUE(store.joinConversations(one));
          ASSERT_TRUE(store.upsertMessages(one.first()));
        }
        if (oneBatch) {
          // Encoded first, as the pipeline does: the join sets both.
          MailStore::EncodedMessages encoded(batch);
          ASSERT_TRUE(store.joinConversations(batch, &encoded));
          ASSERT_TRUE(store.upsertMessages(encoded));
        }
        QHash<QString, QString> keyOf;
        for (qsizetype i = 0; i < c.messages.size(); ++i) {
          const auto m = store.message(QString("a1|INBOX|%1").arg(i + 1));
          ASSERT_TRUE(m);
          keyOf.insert(c.messages[i].name, m->threadID);
        }
        QSet<QString> keys;
        for (const QStringList &group : c.conversations) {
          SCOPED_TRACE(group.join(' ').toStdString());
          for (const QString &n : group) EXPECT_EQ(keyOf[n], keyOf[group.first()]) << n.toStdString();
          keys.insert(keyOf[group.first()]);
        }
        EXPECT_EQ(keys.size(), c.conversations.size());
        EXPECT_EQ(store.threads("account='a1'", {}, 100).size(), c.conversations.size());
        if (!first)
          first = keyOf;
        else
          EXPECT_EQ(keyOf, *first);
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST_F(MessagesTest, RowsThatDoNotDecodeTakeDefaults) {
  ASSERT_TRUE(store.run("INSERT INTO messages(id, account, folder, uid, to_json, cc_json, category, tab, folder_role, "
                        "labels, refs) VALUES('x', 'a', 'f', 1, 'not json', '[{\"name\":\"n\"}]', 2, 9, 'Inbox', "
                        "',a,,b,', '  <r1>  <r2> ')"));
  const auto m = store.message("x");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->to.isEmpty());
  EXPECT_TRUE(m->cc.isEmpty());
  EXPECT_EQ(m->category, MailCategory::important);
  EXPECT_EQ(m->tab, MailTab::none);
  EXPECT_EQ(m->folderRole, FolderRole::other);
  EXPECT_EQ(m->labels, (QStringList{"a", "b"}));
  EXPECT_EQ(m->references, (QStringList{"<r1>", "<r2>"}));
  EXPECT_EQ(m->from.email, "");
  EXPECT_FALSE(m->from.name);
  EXPECT_EQ(m->date, fromUnixSeconds(0));
}

TEST_F(MessagesTest, ContactSuggestions) {
  ASSERT_TRUE(store.exec("INSERT INTO contacts(addr, name, received, sent, last) VALUES"
                         "('ann@x.org', 'Ann Lee', 1, 5, 10), ('bob@x.org', 'Robert Annan', 9, 0, 20),"
                         "('a_b@x.org', 'Under Score', 0, 0, 1), ('axb@x.org', 'Ex Be', 0, 0, 2),"
                         "('carol@x.org', NULL, 0, 0, 3)"));
  struct Case {
    const char *prefix;
    QStringList addrs;
  } cases[] = {
      {"ann", {"ann@x.org", "bob@x.org"}},  // address prefix, later word of a name; most written-to first
      {"LEE", {"ann@x.org"}},
      {"a_", {"a_b@x.org"}},                // _ is no wildcard
      {"%", {}},
      {"car", {"carol@x.org"}},
  };
  for (const auto &c : cases) {
    QStringList got;
    for (const auto &p : store.contactSuggestions(c.prefix, 10)) got << p.second;
    EXPECT_EQ(got, c.addrs) << c.prefix;
  }
  const auto carol = store.contactSuggestions("carol", 1);
  ASSERT_EQ(carol.size(), 1);
  EXPECT_FALSE(carol[0].first);
}

// Suggestions follow every write of a contact: a renamed one is no longer
// found by its old name, counts reorder them, a contact found by several of
// its words comes once, and a name with JSON's special characters or runs
// of spaces is split where its spaces are. A file from before the keys'
// table gets them when it opens.
TEST_F(MessagesTest, ContactSuggestionsFollowEveryWrite) {
  const auto contact = [](const char *addr, const char *name, int received, int sent, double last) {
    MailStore::ContactCount c;
    c.addr = addr;
    c.name = name;
    c.received = received;
    c.sent = sent;
    c.last = last;
    return c;
  };
  const auto addrs = [this](const QString &prefix, int limit = 10) {
    QStringList got;
    for (const auto &p : store.contactSuggestions(prefix, limit)) got << p.second;
    return got;
  };
  ASSERT_TRUE(store.addContactCounts({contact("dee@x.org", "Dee Dee Ramone", 1, 0, 1),
                                      contact("q@x.org", "Mary \"Q\\\\\" O'Hara", 0, 0, 2),
                                      contact("sp@x.org", "Two  Spaces", 0, 0, 3),
                                      contact("old@x.org", "Old Name", 2, 0, 4)}));
  const struct {
    const char *name;
    const char *prefix;
    QStringList addrs;
  } before[] = {
      {"every word's start, one row for the contact", "dee", {"dee@x.org"}},
      {"a later word", "ramone", {"dee@x.org"}},
      {"a quote inside a word", "\"q", {"q@x.org"}},
      {"an apostrophe", "o'h", {"q@x.org"}},
      {"from the second of two spaces", " spaces", {"sp@x.org"}},
      {"after the run of spaces", "spaces", {"sp@x.org"}},
      {"the old name", "name", {"old@x.org"}},
      {"nothing inside a word", "ame", {}},
  };
  for (const auto &c : before) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(addrs(c.prefix), c.addrs);
  }
  // A new name replaces the old one's keys; an empty one keeps the name.
  ASSERT_TRUE(store.addContactCounts({contact("old@x.org", "Fresh Start", 0, 5, 5)}));
  ASSERT_TRUE(store.addContactCounts({contact("old@x.org", "", 0, 1, 6)}));
  EXPECT_EQ(addrs("name"), QStringList{});
  EXPECT_EQ(addrs("start"), QStringList{"old@x.org"});
  // Most written-to first after the counts changed; the limit counts contacts, not keys.
  ASSERT_TRUE(store.addContactCounts({contact("dee2@x.org", "Dee Dee Dee", 0, 2, 7)}));
  EXPECT_EQ(addrs("d"), (QStringList{"dee2@x.org", "dee@x.org"}));
  EXPECT_EQ(addrs("d", 1), QStringList{"dee2@x.org"});
  // A count alone (the name kept) reorders them too.
  ASSERT_TRUE(store.addContactCounts({contact("dee@x.org", "", 0, 5, 8)}));
  EXPECT_EQ(addrs("d"), (QStringList{"dee@x.org", "dee2@x.org"}));
  EXPECT_EQ(addrs("ramone"), QStringList{"dee@x.org"});
  EXPECT_EQ(addrs("x"), QStringList{});

  // An older file: contacts without keys get them at the next open.
  {
    RawDb raw(path);
    ASSERT_TRUE(raw.exec("DELETE FROM contact_keys"));
  }
  MailStore reopened(path);
  QStringList got;
  for (const auto &p : reopened.contactSuggestions("ramone", 10)) got << p.second;
  EXPECT_EQ(got, QStringList{"dee@x.org"});
}

// The conversation page must be exactly what one grouping over every matching
// row gives: same conversations, order, newest row and counts.
TEST_F(MessagesTest, ConversationPagesMatchTheFullGrouping) {
  std::mt19937 rng(7);
  QList<MailMessage> chunk;
  const FolderRole roles[] = {FolderRole::inbox, FolderRole::inbox, FolderRole::archive, FolderRole::sent};
  for (int i = 0; i < 600; ++i) {
    const FolderRole role = roles[rng() % 4];
    MailMessage m = makeMessage(rng() % 2 ? "a1" : "a2", toRaw(role), i + 1, "s", role);
    m.threadID = QString("t%1").arg(rng() % 150);
    m.date = fromUnixSeconds(1.6e9 + double(rng() % 100000000));  // distinct enough to order
    m.seen = rng() % 3 == 0;
    chunk << m;
  }
  ASSERT_TRUE(store.upsertMessages(chunk));
  ASSERT_TRUE(store.run("UPDATE messages SET thread_id=NULL WHERE uid % 97 = 0"));
  struct Case {
    const char *where;
    QList<MailStore::Value> values;
  } cases[] = {{"folder_role='inbox'", {}},
               {"account=? AND folder_role='inbox'", {"a1"}},
               {"seen=0 OR folder_role=?", {"sent"}},
               {"1=1", {}},
               {"folder_role='trash'", {}}};
  for (const auto &c : cases)
    for (int limit : {1, 7, 100, 1000}) {
      const auto expected = store.messagesForSQL(
          QString("SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread FROM messages\nWHERE ") +
              c.where + " GROUP BY thread_id ORDER BY maxdate DESC LIMIT " + QString::number(limit),
          c.values);
      EXPECT_EQ(store.threads(c.where, c.values, limit), expected) << c.where << " limit " << limit;
    }
}

// The conversations of many rows in one read give each row what reading its
// own conversation gives: the rows of its thread in its own account and
// folder, newest first, equal dates in the same order, at most `limit`.
TEST_F(MessagesTest, ConversationsOfManyRowsAreEachRowsOwnConversation) {
  const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  struct Row {
    const char *account, *folder;
    qint64 uid;
    const char *thread;
    int minutes;  // after base
  };
  const Row rows[] = {
      {"a1", "INBOX", 1, "t1", 0},   {"a1", "INBOX", 2, "t1", 10}, {"a1", "INBOX", 3, "t1", 10},
      {"a1", "INBOX", 4, "t1", 5},   {"a1", "Archive", 5, "t1", 20}, {"a2", "INBOX", 6, "t1", 30},
      {"a1", "INBOX", 7, "t2", 1},   {"a1", "INBOX", 8, "", 2},
  };
  QList<MailMessage> stored;
  for (const Row &r : rows) {
    MailMessage m = makeMessage(r.account, r.folder, r.uid);
    m.threadID = r.thread;
    m.date = base.addSecs(60 * r.minutes);
    stored << m;
  }
  ASSERT_TRUE(store.upsertMessages(stored));
  MailMessage unknown = makeMessage("a1", "INBOX", 99);
  unknown.threadID = "never stored";
  // Asked in an order of their own, a conversation twice, and a row that is
  // not stored.
  const QList<MailMessage> asked = {stored[3], stored[0], stored[4], stored[6], stored[5], stored[3], unknown, stored[7]};
  for (const int limit : {500, 2, 0}) {
    SCOPED_TRACE(limit);
    const QList<QList<MailMessage>> all = store.threadsInFolders(asked, limit);
    ASSERT_EQ(all.size(), asked.size());
    for (qsizetype i = 0; i < asked.size(); ++i) {
      SCOPED_TRACE(asked[i].id.toStdString());
      const QList<MailMessage> one = store.threadInFolder(asked[i].threadID, asked[i].account, asked[i].folder, limit);
      EXPECT_EQ(ids(all[i]), ids(one));
      EXPECT_EQ(all[i], one);
    }
  }
  EXPECT_EQ(ids(store.threadsInFolders({stored[0]}, 500)[0]),
            (QStringList{stored[1].id, stored[2].id, stored[3].id, stored[0].id}));
  EXPECT_TRUE(store.threadsInFolders({}, 500).isEmpty());
}

// Each write of many rows leaves every row as the same writes one row at a
// time do: ids with quotes and other scripts, one given twice, one not
// stored, and an empty list.
TEST_F(MessagesTest, WritesOfManyRowsEqualTheSameWritesRowByRow) {
  const QStringList stored = {"plain", "it's", "zoë \"quoted\"", "[\"json\"]", "last"};
  const auto fill = [&](MailStore &s) {
    QList<MailMessage> rows;
    for (qsizetype i = 0; i < stored.size(); ++i) {
      MailMessage m = makeMessage("a1", "INBOX", i + 1);
      m.id = stored[i];
      m.labels = {"Old"};
      rows << m;
    }
    return s.upsertMessages(rows);
  };
  using Labels = QList<QPair<QString, QStringList>>;
  struct Case {
    const char *name;
    std::function<bool(MailStore &)> many;
    std::function<void(MailStore &)> oneByOne;
  };
  const QStringList some = {"it's", "zoë \"quoted\"", "it's", "never stored", "[\"json\"]"};
  const Labels labels = {{"plain", {"A", "Zoë"}}, {"it's", {"B"}}, {"never stored", {"C"}},
                         {"plain", {"Later"}},     {"last", {}}};
  const Case cases[] = {
      {"seen", [&](MailStore &s) { return s.setSeenOfIDs(some, true); },
       [&](MailStore &s) {
         for (const QString &id : some) s.setSeen(id, true);
       }},
      {"flagged", [&](MailStore &s) { return s.setFlaggedOfIDs(some, true); },
       [&](MailStore &s) {
         for (const QString &id : some) s.setFlagged(id, true);
       }},
      {"category", [&](MailStore &s) { return s.setCategoryOfIDs(some, MailCategory::other); },
       [&](MailStore &s) {
         for (const QString &id : some) s.setCategory(id, MailCategory::other);
       }},
      {"labels, the last of an id winning", [&](MailStore &s) { return s.setLabelsOfIDs(labels); },
       [&](MailStore &s) {
         for (const auto &[id, names] : labels) s.setLabels(id, names);
       }},
      {"no ids", [&](MailStore &s) { return s.setSeenOfIDs({}, true) && s.setLabelsOfIDs({}); },
       [&](MailStore &) {}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailStore many(freshDatabasePath(QStringLiteral("many-%1").arg(++n)));
    MailStore single(freshDatabasePath(QStringLiteral("single-%1").arg(n)));
    ASSERT_TRUE(fill(many));
    ASSERT_TRUE(fill(single));
    EXPECT_TRUE(c.many(many));
    c.oneByOne(single);
    for (const QString &id : stored) {
      SCOPED_TRACE(id.toStdString());
      const auto a = many.message(id), b = single.message(id);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(*a, *b);
    }
    EXPECT_FALSE(many.message(QStringLiteral("never stored")));
  }
  // The cases changed something: a row differs from its stored start.
  MailStore changed(freshDatabasePath(QStringLiteral("changed")));
  ASSERT_TRUE(fill(changed));
  ASSERT_TRUE(changed.setLabelsOfIDs(labels) && changed.setSeenOfIDs(some, true));
  EXPECT_EQ(changed.message("plain")->labels, QStringList{"Later"});
  EXPECT_TRUE(changed.message("it's")->seen);
  EXPECT_FALSE(changed.message("plain")->seen);
}

TEST_F(MessagesTest, TouchedConversationsAreNotedFromTheFirstMarkOn) {
  // A store whose writer never asks notes nothing; the first mark starts the
  // journal, and every write after it is in, wherever the mark was taken.
  struct Case {
    const char *name;
    bool inTransaction;  // the mark between two writes of one transaction
    bool busyWriter;     // another thread writing while the mark is taken
  };
  const Case cases[] = {
      {"an idle store", false, false},
      {"inside a transaction", true, false},
      {"while another thread writes", false, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailStore s(freshDatabasePath(QStringLiteral("touched-%1").arg(++n)));
    qint64 uid = 0;
    const auto write = [&s](qint64 u, const QString &thread) {
      MailMessage m = makeMessage("a1", "INBOX", u);
      m.threadID = thread;
      return s.upsertMessages(QList<MailMessage>{m});
    };
    ASSERT_TRUE(write(++uid, "before"));
    EXPECT_FALSE(s.touchedThreads().watching());

    std::atomic<bool> stop{false};
    std::atomic<int> busyWrites{0};
    std::thread writer;
    if (c.busyWriter) {
      writer = std::thread([&] {
        for (qint64 u = 1000000; !stop.load(); ++u)
          if (write(u, "busy")) ++busyWrites;
      });
      // The mark comes while the writer is at work, not before it started.
      while (busyWrites.load() < 3) std::this_thread::yield();
    }
    std::optional<MailStore::Transaction> t;
    if (c.inTransaction) {
      t.emplace(s);
      ASSERT_TRUE(t->began());
      ASSERT_TRUE(write(++uid, "earlier in the transaction"));
    }
    const qint64 mark = s.touchedThreads().mark();
    EXPECT_TRUE(s.touchedThreads().watching());
    ASSERT_TRUE(write(++uid, "after"));
    if (t) ASSERT_TRUE(t->commit());
    stop = true;
    if (writer.joinable()) writer.join();

    const std::optional<TouchedThreads::Since> since = s.touchedThreads().since(mark);
    ASSERT_TRUE(since);
    EXPECT_TRUE(since->threads.contains("after"));
    EXPECT_FALSE(since->threads.contains("before"));
    EXPECT_FALSE(since->threads.contains("earlier in the transaction"));
    EXPECT_FALSE(since->nullThread);
  }
}
