/*
 * Exercises the mail store's tables other than plain message storage: folders, rules, labels,
 * blocked senders, sender rules, outbox, requests, sender statistics, attachments, account removal
 * and pins. The tests write through the store's own calls, or plant rows with SQL when a state
 * such as an odd enum value or broken JSON has to be present. Results are then read back through
 * the store, or through a separate raw reader on the same database file. The two views together
 * show both what was written and how it is decoded. Tests that depend on a time window build their
 * dates from the current clock.
 */
#include "store/mail_store.h"

#include "support/store_fixture.h"

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::test;

namespace {

struct TablesTest : ::testing::Test {
  // Must stay declared before store: members are initialised in declaration order, and store is
  // built from this path. The running test's name goes into the path, so tests in this fixture do
  // not share one.
  QString path = freshDatabasePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
  MailStore store{path};

  // Builds a raw reader on the file for each call, so the number comes from the table itself and
  // not from the store's decoding.
  qint64 count(const QString &sql) {
    RawDb raw(path);
    return raw.integer(sql);
  }
  // Uses the path as the display name too and leaves the three counters at zero. A test that needs
  // another name changes the returned value.
  MailFolder folder(const QString &account, const QString &p, FolderRole role = FolderRole::other) {
    return MailFolder{account, p, p, role, QString("/"), 0, 0, 0, false};
  }
};

}  // namespace

TEST_F(TablesTest, FoldersKeepTheirCountersOnUpdate) {
  ASSERT_TRUE(store.upsertFolder(folder("a1", "INBOX", FolderRole::inbox)));
  // Plants non-zero counters directly. The next upsert carries zeros for them, so an update that
  // copied the whole struct would be caught.
  ASSERT_TRUE(store.run("UPDATE folders SET uidvalidity=7, highest_uid=99, unread=3 WHERE path='INBOX'"));
  MailFolder renamed = folder("a1", "INBOX", FolderRole::inbox);
  renamed.name = "Inbox";
  renamed.delimiter.reset();
  renamed.noSelect = true;
  ASSERT_TRUE(store.upsertFolder(renamed));
  ASSERT_TRUE(store.upsertFolder(folder("b2", "Work")));
  const auto mine = store.folders(QString("a1"));
  ASSERT_EQ(mine.size(), 1);
  // Name, delimiter and noSelect come from the second upsert, while 7, 99 and 3 survive from the
  // SQL above: an upsert replaces the description of a folder but not its sync counters.
  EXPECT_EQ(mine[0], (MailFolder{"a1", "INBOX", "Inbox", FolderRole::inbox, std::nullopt, 7, 99, 3, true}));
  EXPECT_EQ(store.folders().size(), 2);
  // A role text that matches no known role must read as other; it must not drop the folder or fail
  // the query.
  ASSERT_TRUE(store.run("UPDATE folders SET role='Bogus' WHERE path='Work'"));
  EXPECT_EQ(store.folders(QString("b2"))[0].role, FolderRole::other);
}

TEST_F(TablesTest, DeletingFoldersKeepsTheKeptAndNeverWipesTheAccount) {
  for (const char *p : {"INBOX", "Old", "Gone"}) ASSERT_TRUE(store.upsertFolder(folder("a1", p)));
  ASSERT_TRUE(store.upsertMessages(QList<MailMessage>{makeMessage("a1", "INBOX", 1, "keep me"),
                                                      makeMessage("a1", "Old", 2, "old mail"),
                                                      makeMessage("a1", "Gone", 3, "gone mail")}));
  store.deleteFolder("a1", {});  // an empty LIST answer must not wipe the account
  EXPECT_EQ(store.folders(QString("a1")).size(), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 3);
  // The list names the folders to keep, despite the method's name. Old and Gone disappear along
  // with their messages, and INBOX stays.
  store.deleteFolder("a1", {"INBOX"});
  const auto left = store.folders(QString("a1"));
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].path, "INBOX");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  // The full-text rows live in their own table, so a delete that only cleaned messages would leave
  // "gone" searchable.
  EXPECT_EQ(count("SELECT COUNT(*) FROM fts"), 1);
  EXPECT_TRUE(store.search("gone", 10).isEmpty());
}

TEST_F(TablesTest, RulesLabelsAndKeyValues) {
  EXPECT_TRUE(store.rules().isEmpty());
  MailRule r;
  r.id = QUuid::createUuid();
  r.name = "News";
  r.field = MailRule::Field::from;
  r.contains = "news@";
  r.label = "News";
  r.archive = true;
  ASSERT_TRUE(store.saveRules({r}));
  EXPECT_EQ(store.rules(), QList<MailRule>{r});
  // Rules are kept as one JSON array under the kv key "rules", which is why the next statement can
  // corrupt them with plain SQL.
  EXPECT_TRUE(store.kvValue("rules")->startsWith("[{"));
  ASSERT_TRUE(store.run("INSERT OR REPLACE INTO kv(key, value) VALUES('rules', '[{not json')"));
  // Unparsable text gives an empty list, the same answer as when no rules were saved.
  EXPECT_TRUE(store.rules().isEmpty());
  EXPECT_FALSE(store.kvValue("missing"));

  ASSERT_TRUE(store.upsertMessages(makeMessage("a1", "INBOX", 1)));
  // Message ids have the form account|folder|uid, so this is the message with uid 1 created just
  // above.
  ASSERT_TRUE(store.setLabels("a1|INBOX|1", {"Work", "Q3 Plans"}));
  EXPECT_EQ(store.message("a1|INBOX|1")->labels, (QStringList{"Work", "Q3 Plans"}));
  // The quotes keep a label containing a space together as one term, and the match ignores letter
  // case: "q3 plans" finds "Q3 Plans".
  EXPECT_EQ(store.search("label:\"q3 plans\"", 5).size(), 1);
}

TEST_F(TablesTest, BlockedSendersAndDomains) {
  ASSERT_TRUE(store.block("Spam@Bad.Example", QString("Spammer")));
  // An entry that starts with @ blocks the whole domain; one with a local part blocks just that
  // address.
  ASSERT_TRUE(store.block("@Worse.Example", std::nullopt));
  struct Case {
    const char *address;
    bool blocked;
  } cases[] = {{"spam@bad.example", true},   {"SPAM@BAD.EXAMPLE", true}, {"other@bad.example", false},
               {"anyone@worse.example", true}, {"a@b@WORSE.example", true}, {"worse.example", true},
               {"friend@good.example", false}};
  for (const auto &c : cases) EXPECT_EQ(store.isBlocked(c.address), c.blocked) << c.address;
}

TEST_F(TablesTest, SenderRulesAndReclassification) {
  auto inbox = [&](qint64 uid, const char *from, bool bulk = false) {
    MailMessage m = makeMessage("a1", "INBOX", uid, "Subject " + QString::number(uid));
    m.from = Address{std::nullopt, from};
    m.isBulk = bulk;
    EXPECT_TRUE(store.upsertMessages(m));
  };
  inbox(1, "noreply@service.example");
  inbox(2, "alerts@bank.example");  // has a sender rule
  inbox(3, "info@friend.example");  // the user wrote to it
  inbox(4, "jane@people.example");
  MailMessage sale = makeMessage("a1", "INBOX", 5, "Flash sale: 50% off");
  sale.from = Address{std::nullopt, "team@shop.example"};
  sale.isBulk = true;
  sale.listUnsubscribe = "<https://shop.example/u>";
  ASSERT_TRUE(store.upsertMessages(sale));

  EXPECT_FALSE(store.senderCategory("alerts@bank.example"));
  store.setSenderRule("Alerts@Bank.example", MailCategory::important);
  EXPECT_EQ(store.senderCategory("ALERTS@bank.example"), MailCategory::important);
  // 5 is not a value of the category enum, so the lookup must answer "no rule" and not cast it
  // blindly.
  ASSERT_TRUE(store.run("INSERT INTO sender_rules(addr, category) VALUES('odd@x.example', 5)"));
  EXPECT_FALSE(store.senderCategory("odd@x.example"));
  ASSERT_TRUE(store.run("INSERT INTO contacts(addr, sent) VALUES('info@friend.example', 2), ('zero@x.example', 0)"));
  // Despite its name, sentCount answers yes or no. A contact with sent=0 gives the same answer as
  // an address that has no contact row.
  EXPECT_TRUE(store.sentCount("INFO@friend.example"));
  EXPECT_FALSE(store.sentCount("zero@x.example"));
  EXPECT_FALSE(store.sentCount("nobody@x.example"));

  store.reclassifyInbox("a1");
  RawDb raw(path);
  // Each string is uid, a colon, then is_bulk and category run together. "1:11" means the noreply
  // mail, stored as not bulk, became bulk with category 1; "5:10" means the sale is bulk but keeps
  // category 0. Mails 2 and 3 end as 0 and 0, with the sender rule and the earlier correspondence
  // in place.
  EXPECT_EQ(raw.column("SELECT uid || ':' || is_bulk || category FROM messages ORDER BY uid"),
            (QStringList{"1:11", "2:00", "3:00", "4:00", "5:10"}));
  store.reassignTabs("a1");
  // Tabs are worked out after reclassifying, from the values just checked: mail 1 lands in tab 3,
  // the sale in tab 1 and the other three in tab 0.
  EXPECT_EQ(raw.column("SELECT uid || ':' || tab FROM messages ORDER BY uid"),
            (QStringList{"1:3", "2:0", "3:0", "4:0", "5:1"}));

  // Setting a rule also changes mail already stored. Message 4 had category 0 until now, and
  // reclassifyInbox is not called again.
  store.setSenderRule("jane@people.example", MailCategory::other);
  EXPECT_EQ(store.message("a1|INBOX|4")->category, MailCategory::other);
}

TEST_F(TablesTest, OutboxAndMcpRequests) {
  // The half second in the send time is deliberate: the equality checks below fail if times are
  // stored as whole seconds.
  OutboxItem item{"o1", "a1", QByteArray("From: me\r\n\r\nhi"), {"x@y.example", "z@y.example"},
                  fromUnixSeconds(1700000000.5), "pending", std::nullopt, "Hi", "x, z", std::nullopt, "<o1@x>"};
  ASSERT_TRUE(store.saveOutboxItem(item));
  OutboxItem later = item;
  later.id = "o0";
  later.sendAt = fromUnixSeconds(1600000000);
  later.status = "failed";
  later.error = "550 refused";
  later.remindIfNoReplyAt = fromUnixSeconds(1800000000);
  later.raw = QByteArray("");
  ASSERT_TRUE(store.saveOutboxItem(later));
  // o0 was saved second but comes first, having the earlier send time. Comparing whole items also
  // checks that the error, the reminder time and the empty raw body survive the round trip.
  EXPECT_EQ(store.outbox(), (QList<OutboxItem>{later, item}));
  EXPECT_EQ(store.outbox(QString("pending")), QList<OutboxItem>{item});
  item.status = "sending";
  // Saving under an existing id replaces that row, so the outbox still holds two items and o1 has
  // moved from pending to sending.
  ASSERT_TRUE(store.saveOutboxItem(item));
  EXPECT_EQ(store.outbox(QString("sending")).size(), 1);
  EXPECT_EQ(store.outbox().size(), 2);

  ASSERT_TRUE(store.exec("INSERT INTO mcp_requests(kind, payload, created) VALUES"
                         "('archive', '{\"id\":\"a1|INBOX|1\"}', 1700000000),"
                         "('label', '{\"id\":\"x\",\"count\":3}', 1700000001),"
                         "('draft', 'not json', NULL)"));
  // The insert sets no status, so finding all three rows here also shows that the column defaults
  // to pending.
  const auto reqs = store.queryMCPRequests("SELECT * FROM mcp_requests WHERE status='pending' ORDER BY id");
  ASSERT_EQ(reqs.size(), 3);
  EXPECT_EQ(reqs[0].kind, "archive");
  EXPECT_EQ(reqs[0].payload, (QMap<QString, QString>{{"id", "a1|INBOX|1"}}));
  // One value that is not a string empties the whole map; the "id" entry beside it is not returned
  // on its own.
  EXPECT_TRUE(reqs[1].payload.isEmpty());  // a number among the values
  EXPECT_TRUE(reqs[2].payload.isEmpty());
  // A NULL creation time reads as the epoch.
  EXPECT_EQ(reqs[2].created, fromUnixSeconds(0));
}

TEST_F(TablesTest, SenderStatsAndFiles) {
  // The statistics look back a number of days from the present, so fixed dates would drop out of
  // the window as time passes.
  const double now = double(QDateTime::currentSecsSinceEpoch());
  QList<MailMessage> chunk;
  for (int i = 0; i < 3; ++i) {
    MailMessage m = makeMessage("a1", "INBOX", 10 + i, "Digest " + QString::number(i));
    // The first address differs in letter case, so a count of 3 needs grouping that ignores case.
    m.from = Address{QString("News"), i == 0 ? "NEWS@list.example" : "news@list.example"};
    m.date = fromUnixSeconds(now - 3600 * (i + 1));
    // Each flag is set on a different message: seen on 0, unsubscribe on 1, bulk on 2. The group
    // must therefore report 2 unread, and both bulk and canUnsubscribe, each taken from a single
    // member.
    m.seen = i == 0;
    m.isBulk = i == 2;
    if (i == 1) m.listUnsubscribe = "<mailto:u@list.example>";
    chunk << m;
  }
  MailMessage single = makeMessage("a1", "INBOX", 20, "Once");
  single.from = Address{std::nullopt, "once@x.example"};
  single.date = fromUnixSeconds(now - 60);
  chunk << single;
  MailMessage old = makeMessage("a1", "INBOX", 21, "Old");
  old.from = Address{std::nullopt, "once@x.example"};
  old.date = fromUnixSeconds(now - 90 * 86400);
  chunk << old;
  ASSERT_TRUE(store.upsertMessages(chunk));
  // The arguments are a WHERE fragment, the window in days, the most rows to return, and the
  // values bound to the fragment.
  const auto stats = store.senderStats("account=?", 30, 10, {"a1"});
  ASSERT_EQ(stats.size(), 1);
  EXPECT_EQ(stats[0].email, "news@list.example");
  EXPECT_EQ(stats[0].name, QString("News"));
  EXPECT_EQ(stats[0].count, 3);
  EXPECT_EQ(stats[0].unread, 2);
  EXPECT_TRUE(stats[0].bulk);
  EXPECT_TRUE(stats[0].canUnsubscribe);

  // Attachment names are stored one per line in a single column; the blank line must not turn into
  // a nameless file.
  ASSERT_TRUE(store.run("UPDATE messages SET attach_names=? WHERE uid=10", {"report.pdf\n\nchart.png"}));
  // Gives this mail the same file name, subject and sender as uid 10, so report.pdf must be listed
  // once and not twice.
  ASSERT_TRUE(store.run("UPDATE messages SET attach_names=?, subject='Digest 0' WHERE uid=11", {"report.pdf"}));
  // Mail in the trash contributes no files, so bin.zip must not appear.
  ASSERT_TRUE(store.run("UPDATE messages SET attach_names=?, folder_role='trash' WHERE uid=12", {"bin.zip"}));
  QStringList names;
  // The comparison yields 1 when the date is after the epoch, so "@1" shows the date was filled in
  // without depending on the clock. A filter of only spaces filters nothing out.
  for (const auto &f : store.files("1=1", "  ", 50)) names << f.name + "@" + QString::number(f.date.toSecsSinceEpoch() > 0);
  EXPECT_EQ(names, (QStringList{"report.pdf@1", "chart.png@1"}));
  const auto files = store.files("1=1", "CHART", 50);
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].from, "News");
  // The identity is the message id, a slash and the file name, which tells apart two files in one
  // mail.
  EXPECT_EQ(files[0].identity(), "a1|INBOX|10/chart.png");
  // No file name contains "news", so both hits come from the sender of uid 10.
  EXPECT_EQ(store.files("1=1", "news", 50).size(), 2);  // by sender
}

// The clean-up rows agree with SQLite's own grouping of the same rows: its
// lower() folds A-Z only and its MAX() of names compares UTF-8 bytes.
TEST_F(TablesTest, SenderStatsGroupAsSQLiteDoes) {
  const double now = double(QDateTime::currentSecsSinceEpoch());
  struct Row {
    const char *addr;
    std::optional<QString> name;
    bool seen, bulk, unsub;
  };
  // Lowering only A-Z turns BÜRO and bÜro into "bÜro", separate from "büro", which gives two
  // groups of two. For the wide pair, U+FF21 begins with byte EF in UTF-8 and U+1F600 with F0, so
  // the emoji is the larger name. Comparing UTF-16 units would choose the other one, since its
  // surrogate D83D is below FF21.
  const QList<Row> rows = {
      {"BÜRO@X.DE", QString("Büro"), true, false, false},
      {"bÜro@x.de", std::nullopt, false, false, true},
      {"büro@x.de", QString("Klein"), false, true, false},
      {"büro@x.de", std::nullopt, true, false, false},
      {"wide@x.example", QString::fromUtf8("\uFF21"), true, false, false},
      {"Wide@X.example", QString::fromUtf8("\U0001F600"), true, false, false},
      {"once@x.example", QString("Once"), true, false, false},
  };
  QList<MailMessage> chunk;
  int uid = 0;
  for (const Row &r : rows) {
    MailMessage m = makeMessage("a1", "INBOX", ++uid, "Mail " + QString::number(uid));
    m.from = Address{r.name, QString::fromUtf8(r.addr)};
    m.date = fromUnixSeconds(now - 60 * uid);
    m.seen = r.seen;
    m.isBulk = r.bulk;
    if (r.unsub) m.listUnsubscribe = "<mailto:u@x.de>";
    chunk << m;
  }
  ASSERT_TRUE(store.upsertMessages(chunk));
  // Flattens a row, including the latest date, into one string, so that lists can be sorted and
  // compared and a mismatch prints readably.
  auto key = [](const MailStore::SenderStat &s) {
    return QString("%1|%2|%3|%4|%5|%6|%7")
        .arg(s.email, s.name.value_or("<none>"))
        .arg(s.count)
        .arg(s.unread)
        .arg(s.bulk)
        .arg(s.canUnsubscribe)
        .arg(s.last.toSecsSinceEpoch());
  };
  QStringList got, expected, indexed;
  for (const auto &s : store.senderStats("account=?", 30, 10, {"a1"})) got << key(s);
  // The same rows read through the list indexes, as the program makes them.
  ASSERT_TRUE(MailStore::makeListIndexes(path));
  for (const auto &s : store.senderStats("account=?", 30, 10, {"a1"})) indexed << key(s);
  // This query is the reference answer. Its column aliases are what decodeSenderStat reads, so
  // they have to match the names the decoder expects. It needs no date limit because the test rows
  // are all minutes old.
  store.queryRows(
      "SELECT lower(from_addr) AS addr, MAX(from_name) AS name, COUNT(*) AS n, SUM(seen=0) AS unread, "
      "MAX(is_bulk) AS bulk, MAX(list_unsub IS NOT NULL) AS unsub, MAX(date) AS last FROM messages "
      "WHERE account='a1' AND folder_role='inbox' GROUP BY lower(from_addr) HAVING n >= 2",
      {}, [&](const MailStore::Row &r) { expected << key(MailStore::decodeSenderStat(r)); });
  // The reference query has no ORDER BY, so order is removed from the comparison here; the next
  // test covers it.
  got.sort();
  expected.sort();
  indexed.sort();
  EXPECT_EQ(got, expected);
  EXPECT_EQ(indexed, expected);
  EXPECT_EQ(got.size(), 3) << "bÜro and büro are two senders to SQLite";
  EXPECT_EQ(store.senderStats("account=?", 30, 1, {"a1"}).size(), 1);
}

// Senders with as many messages as each other come newest first, then by
// address, whatever order the grouping met them in, and the limit cuts there.
TEST_F(TablesTest, SenderStatsWithEqualCountsComeInAFixedOrder) {
  const double now = double(QDateTime::currentSecsSinceEpoch());
  QList<MailMessage> chunk;
  int uid = 0;
  // Takes the age in seconds and gives each mail a new uid, so mails from one sender stay separate
  // rows.
  const auto mail = [&](const QString &addr, double ago) {
    MailMessage m = makeMessage("a1", "INBOX", ++uid, "Mail " + QString::number(uid));
    m.from = Address{std::nullopt, addr};
    m.date = fromUnixSeconds(now - ago);
    chunk << m;
  };
  // Two each, their latest at one moment: the address decides.
  for (const char *addr : {"h@x.example", "c@x.example", "f@x.example", "a@x.example", "g@x.example",
                           "b@x.example", "e@x.example", "d@x.example"}) {
    mail(addr, 600);
    mail(addr, 7200);
  }
  mail("late@x.example", 60);  // two, the latest mail of all
  mail("late@x.example", 9000);
  // These are two, three and four days old, so this sender has the least recent latest mail yet
  // must lead on its count of three.
  for (int i = 0; i < 3; ++i) mail("most@x.example", 86400.0 * (i + 2));
  ASSERT_TRUE(store.upsertMessages(chunk));
  const QStringList expected = {"most@x.example", "late@x.example", "a@x.example", "b@x.example", "c@x.example",
                                "d@x.example",    "e@x.example",    "f@x.example", "g@x.example", "h@x.example"};
  // 10 takes in all the senders. 4 cuts inside the tied group and must leave most, late, a and b,
  // which fails if the limit is applied before the ties are ordered.
  for (int limit : {10, 4}) {
    SCOPED_TRACE(limit);
    QStringList got;
    for (const auto &s : store.senderStats("account=?", 30, limit, {"a1"})) got << s.email;
    EXPECT_EQ(got, expected.mid(0, limit));
  }
}

// Account ids may hold % and _ and differ only in case; removing one account
// must leave every other account's mail and full-text rows in place.
TEST_F(TablesTest, RemovingAnAccountTouchesOnlyItsOwnRows) {
  // As a LIKE pattern, a_1 would also match ab1, since _ stands for any character, and A_1, since
  // LIKE ignores ASCII case. a_1x catches a bare prefix match.
  for (const char *acc : {"a_1", "ab1", "A_1", "a_1x"}) {
    ASSERT_TRUE(store.upsertMessages(makeMessage(acc, "INBOX", 1, QString("mail of ") + acc)));
    ASSERT_TRUE(store.upsertFolder(folder(acc, "INBOX")));
  }
  ASSERT_TRUE(store.saveOutboxItem(OutboxItem{"o", "a_1", "x", {}, fromUnixSeconds(0), "pending", {}, "", "", {}, ""}));
  ASSERT_TRUE(store.run("INSERT INTO reminders(message_id, account) VALUES('<r>', 'a_1')"));
  // Contacts and sender rules are inserted without an account, so they are shared and must survive
  // the removal; both counts below stay at 1.
  ASSERT_TRUE(store.run("INSERT INTO contacts(addr, sent) VALUES('ann@example.org', 1)"));
  ASSERT_TRUE(store.run("INSERT INTO sender_rules(addr, category) VALUES('ann@example.org', 1)"));
  // A full-text row of this account left without a message (older versions).
  ASSERT_TRUE(store.run("INSERT INTO fts(rowid, id, subject, sender, body) VALUES(9999, 'a_1|Gone|5', 'x', 'y', 'z')"));
  store.deleteAccountData("a_1");
  RawDb raw(path);
  EXPECT_EQ(raw.column("SELECT account FROM messages ORDER BY account"), (QStringList{"A_1", "a_1x", "ab1"}));
  // The orphan row 9999 is gone too, so full-text rows cannot be removed only by way of existing
  // messages. The order is by byte: "A" before "a", and "_" before "b".
  EXPECT_EQ(raw.column("SELECT id FROM fts ORDER BY id"), (QStringList{"A_1|INBOX|1", "a_1x|INBOX|1", "ab1|INBOX|1"}));
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM folders"), 3);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM outbox"), 0);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM reminders"), 0);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM contacts"), 1);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sender_rules"), 1);
}

TEST_F(TablesTest, SnoozeReminderAndSenderRuleMappers) {
  ASSERT_TRUE(store.upsertMessages(makeMessage("a1", "INBOX", 1)));
  ASSERT_TRUE(store.run("UPDATE messages SET snooze_until=2000000000 WHERE uid=1"));
  // The mapper returns maps keyed "mid" and "until", not by the column names of the query.
  const auto snoozes = store.querySnoozes(
      "SELECT message_id, snooze_until FROM messages WHERE snooze_until > ? GROUP BY message_id", {1700000000.0});
  ASSERT_EQ(snoozes.size(), 1);
  EXPECT_EQ(snoozes[0].value("mid").toString(), "<INBOX.1@test.example>");
  EXPECT_EQ(snoozes[0].value("until").toDouble(), 2000000000.0);
  store.setSenderRule("x@y.example", MailCategory::other);
  const auto rules = store.querySenderRules("SELECT addr, category FROM sender_rules");
  ASSERT_EQ(rules.size(), 1);
  // This mapper hands out the stored number, here 1 for other, and not the enum.
  EXPECT_EQ(rules[0].value("category").toLongLong(), 1);
  ASSERT_TRUE(store.run("INSERT INTO reminders(message_id, subject, to_summary) VALUES('<m>', NULL, 'Ann')"));
  const auto rem = store.queryReminders("SELECT * FROM reminders");
  ASSERT_EQ(rem.size(), 1);
  // The tuple is message id, subject and summary; a NULL subject arrives as an empty string.
  EXPECT_EQ(rem[0], std::make_tuple(QString("<m>"), QString(""), QString("Ann")));
  EXPECT_EQ(store.queryUIDs("SELECT uid FROM messages"), QList<qint64>{1});
}

// Classifying a long fetch reads every rule and correspondent at once; the
// answers must be those of the per-address lookups, letter case included.
TEST_F(TablesTest, SenderTablesAnswerLikeTheLookups) {
  // Includes values the lookups have to interpret: an out-of-range 5, a NULL, and an address
  // stored in mixed case.
  ASSERT_TRUE(store.run("INSERT INTO sender_rules(addr, category) VALUES('alerts@bank.example', 0), "
                        "('news@shop.example', 1), ('odd@x.example', 5), ('none@x.example', NULL), "
                        "('Mixed@x.example', 1)"));
  ASSERT_TRUE(store.run("INSERT INTO contacts(addr, sent, received) VALUES('info@friend.example', 2, 0), "
                        "('zero@x.example', 0, 4), ('null@x.example', NULL, 1), ('Upper@x.example', 1, 0)"));
  const auto rules = store.senderRules();
  const QSet<QString> wrote = store.addressesWrittenTo();
  // No expected answers are written out: the bulk tables, asked with a lowered address, must agree
  // with the single lookups, which get the address as typed. The empty address is covered as well.
  for (const char *address : {"alerts@bank.example", "ALERTS@bank.example", "news@shop.example", "odd@x.example",
                           "none@x.example", "mixed@x.example", "Mixed@x.example", "nobody@x.example",
                           "info@friend.example", "INFO@Friend.example", "zero@x.example", "null@x.example",
                           "upper@x.example", "Upper@x.example", ""}) {
    const QString a = QString::fromUtf8(address);
    EXPECT_EQ(rules.value(a.toLower(), std::nullopt), store.senderCategory(a)) << a.toStdString();
    EXPECT_EQ(wrote.contains(a.toLower()), store.sentCount(a)) << a.toStdString();
  }
}

TEST_F(TablesTest, PinningASenderGoesAfterTheLastPinAndReplacesItInAnyCase) {
  struct Step {
    bool pin;  // else unpin
    const char *address;
    std::optional<QString> name;
  };
  struct Case {
    const char *name;
    QList<Step> steps;
    QList<std::pair<QString, qint64>> pins;  // address, position
  };
  const QList<Case> cases = {
      {"two pins in order", {{true, "a@x.org", "A"}, {true, "b@x.org", std::nullopt}}, {{"a@x.org", 0}, {"b@x.org", 1}}},
      {"after an unpin no position repeats",
       {{true, "a@x.org", "A"}, {true, "b@x.org", "B"}, {false, "a@x.org", {}}, {true, "c@x.org", "C"}},
       {{"b@x.org", 1}, {"c@x.org", 2}}},
      {"a pin in other letter case is replaced",
       {{true, "a@x.org", "A"}, {true, "Ann@X.org", "Ann"}, {true, "ann@x.ORG", "Ann B"}},
       {{"a@x.org", 0}, {"ann@x.org", 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, and the expected positions start from 0, so the table has to
    // be empty before each.
    ASSERT_TRUE(store.run("DELETE FROM pins"));
    for (const Step &s : c.steps)
      ASSERT_TRUE(s.pin ? store.pinSender(s.address, s.name) : store.unpin(s.address));
    const auto pins = store.pins();
    ASSERT_EQ(pins.size(), c.pins.size());
    for (qsizetype i = 0; i < pins.size(); ++i) {
      // A pin is returned as a pair with the address second; the position is not part of it and is
      // read from the table.
      EXPECT_EQ(pins[i].second, c.pins[i].first) << i;
      EXPECT_EQ(count(QString("SELECT position FROM pins WHERE addr='%1'").arg(c.pins[i].first)), c.pins[i].second) << i;
    }
  }
  ASSERT_TRUE(store.run("DELETE FROM pins"));
  // Written with SQL because pinSender lowers addresses and could not create this mixed-case row
  // itself.
  ASSERT_TRUE(store.run("INSERT INTO pins(addr, name, position) VALUES('Old@X.org', NULL, 0)"));
  ASSERT_TRUE(store.pinSender("old@x.org", QString("Old")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pins"), 1) << "a pin stored in other case was kept beside the new one";
}
