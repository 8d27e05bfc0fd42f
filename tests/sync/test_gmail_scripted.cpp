// Gmail's extensions (X-GM-EXT-1, X-GM-LABELS, X-GM-THRID, X-GM-RAW and the
// \All folder) against a scripted server, since no real Gmail is reachable.

#include "peers/scripted_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "sync/imap_client_session.h"

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::ScriptedServer;

// Plays Gmail's side of whole IMAP conversations from a text script and checks what the sync code
// sends and stores. In a script, "C:" is a line the client must send, "C~:" the same as a pattern,
// "S:" a line of the server, and "== connection" starts the next connection. Client tags count up
// from M1 on each connection, so adding or dropping one command shifts all later tags. Sign-in
// uses M1 to M3, and what follows it starts at M4. Each test builds its script, runs the sync,
// reads the store, and lastly asks the server whether the script was completed.
QString signIn() {
  const QString caps = "S: * CAPABILITY IMAP4rev1 X-GM-EXT-1 UIDPLUS MOVE IDLE\n";
  // Capabilities are asked for before and after LOGIN, so both answers must name the Gmail
  // extensions.
  return "S: * OK Gimap ready\nC: M1 CAPABILITY\n" + caps + "S: M1 OK\nC~: M2 LOGIN .*\nS: M2 OK welcome\n" +
         "C: M3 CAPABILITY\n" + caps + "S: M3 OK\n";
}

// The sequence number and the UID are separate, since they differ outside a fresh box: the search
// hit below is number 9 with UID 7.
QByteArray fetchLine(int seq, qint64 uid, const QString &labels, const QString &thread, const QByteArray &header) {
  // The current time as INTERNALDATE keeps the message within any recent window. The number in
  // braces is the literal's length in bytes and must match the header exactly, because the closing
  // parenthesis is read right after it.
  return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(uid) +
         " FLAGS () INTERNALDATE \"" +
         QDateTime::currentDateTimeUtc().toString("dd-MMM-yyyy hh:mm:ss +0000").toLatin1() +
         "\" RFC822.SIZE 500 X-GM-LABELS (" + labels.toUtf8() + ") X-GM-THRID " + thread.toUtf8() +
         " BODYSTRUCTURE (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 10 1) BODY[HEADER.FIELDS (FROM)] {" +
         QByteArray::number(header.size()) + "}\r\n" + header + ")\r\n";
}

TEST(Gmail, LabelsThreadsCategoriesTabsAndRawSearch) {
  const QByteArray h1 = "From: Ann <ann@example.net>\r\nSubject: Plans\r\nMessage-ID: <p1@x>\r\n\r\n";
  const QByteArray h2 = "From: deals@shop.example\r\nSubject: 40% off sale\r\nList-Unsubscribe: <mailto:u@x>\r\n"
                        "Message-ID: <p2@x>\r\n\r\n";
  // A person's address without list headers: only Gmail's category makes it `other`.
  const QByteArray h3 = "From: carl@example.org\r\nSubject: New contact\r\nMessage-ID: <p3@x>\r\n\r\n";
  // This message is in no synced folder; it reaches the store through the server search alone.
  const QByteArray h7 = "From: bob@example.net\r\nSubject: Old report\r\nMessage-ID: <p7@x>\r\n\r\n";
  QString s = signIn();
  // Of the listed folders the pass selects INBOX, Sent Mail, All Mail and Trash, in that order;
  // Starred and the user's own label are listed but not opened. Three hits are fewer than fifty,
  // hence the second search, for ALL. The three empty folders need no command beyond SELECT.
  s += "C: M4 LIST \"\" \"*\"\n"
       "S: * LIST (\\HasNoChildren) \"/\" \"INBOX\"\n"
       "S: * LIST (\\HasChildren \\Noselect) \"/\" \"[Gmail]\"\n"
       "S: * LIST (\\All \\HasNoChildren) \"/\" \"[Gmail]/All Mail\"\n"
       "S: * LIST (\\HasNoChildren \\Sent) \"/\" \"[Gmail]/Sent Mail\"\n"
       "S: * LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"\n"
       "S: * LIST (\\Flagged \\HasNoChildren) \"/\" \"[Gmail]/Starred\"\n"
       "S: * LIST (\\HasNoChildren) \"/\" \"&AMQ-rger\"\n"
       "S: M4 OK\n"
       "C: M5 SELECT \"INBOX\"\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 11] ok\nS: M5 OK [READ-WRITE] done\n"
       "C~: M6 UID SEARCH SINCE \\d+-[A-Z][a-z]{2}-\\d{4}\nS: * SEARCH 1 2 3\nS: M6 OK\n"
       "C: M7 UID SEARCH ALL\nS: * SEARCH 1 2 3\nS: M7 OK\n"
       "C~: M8 UID FETCH 1:3 \\(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE X-GM-LABELS X-GM-THRID "
       "BODY.PEEK\\[HEADER.FIELDS \\(.*\\)\\]\\)\n";
  // Two labels go in and one is stored: the system label \Important is left out, and "&AMQ-rger"
  // is decoded to "Ärger".
  s += ScriptedServer::sendBytes(fetchLine(3, 3, "\\Important \"&AMQ-rger\"", "1003", h3));
  s += ScriptedServer::sendBytes(fetchLine(2, 2, "Shopping", "1002", h2));
  s += ScriptedServer::sendBytes(fetchLine(1, 1, "", "1001", h1));
  // The first search finds what is not primary, messages 2 and 3, and sets their category. The
  // four tab searches follow in a fixed order, and message 3 is found by both social and forums,
  // so their order decides its tab.
  s += "S: M8 OK\n"
       // The first pass classifies every kept message by Gmail's categories.
       "C: M9 UID SEARCH X-GM-RAW \"-category:primary\"\nS: * SEARCH 2 3\nS: M9 OK\n"
       "C: M10 UID SEARCH X-GM-RAW \"category:promotions\"\nS: * SEARCH 2\nS: M10 OK\n"
       "C: M11 UID SEARCH X-GM-RAW \"category:social\"\nS: * SEARCH 3\nS: M11 OK\n"
       "C: M12 UID SEARCH X-GM-RAW \"category:updates\"\nS: * SEARCH\nS: M12 OK\n"
       "C: M13 UID SEARCH X-GM-RAW \"category:forums\"\nS: * SEARCH 3\nS: M13 OK\n"
       "C: M14 SELECT \"[Gmail]/Sent Mail\"\nS: * 0 EXISTS\nS: * OK [UIDVALIDITY 12] ok\nS: M14 OK done\n"
       "C: M15 SELECT \"[Gmail]/All Mail\"\nS: * 0 EXISTS\nS: * OK [UIDVALIDITY 13] ok\nS: M15 OK done\n"
       "C: M16 SELECT \"[Gmail]/Trash\"\nS: * 0 EXISTS\nS: * OK [UIDVALIDITY 14] ok\nS: M16 OK done\n"
       // A label set by the user goes to the server as a quoted Gmail label.
       "C: M17 SELECT \"INBOX\"\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 11] ok\nS: M17 OK [READ-WRITE] done\n"
       "C: M18 UID STORE 1 +X-GM-LABELS.SILENT (\"Re \\\"view\\\"\")\nS: M18 OK\n"
       "X: close\n"
       "== connection\n";
  // Server search on the reading connection: Gmail's own query language, on
  // All Mail alone.
  s += signIn();
  // EXAMINE opens the folder read-only, so searching changes nothing there. UID 7 is not stored
  // yet, which is why a fetch follows the search.
  s += "C: M4 EXAMINE \"[Gmail]/All Mail\"\nS: * 9 EXISTS\nS: * OK [UIDVALIDITY 13] ok\nS: M4 OK [READ-ONLY] done\n"
       "C: M5 UID SEARCH X-GM-RAW \"from:bob has:attachment\"\nS: * SEARCH 7\nS: M5 OK\n"
       "C~: M6 UID FETCH 7 .*\n";
  s += ScriptedServer::sendBytes(fetchLine(9, 7, "\"Reports\"", "1007", h7));
  s += "S: M6 OK\nX: drain\n";

  test::ScriptedServer server(s);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const Account account =
      test::scriptedAccount(server.host(), server.port(), "g1", "alice@gmail.example", ProviderKind::gmail);
  IMAPClientOptions options;
  options.timeoutSeconds = 10;
  {
    // The rig lives in its own block so that it is destroyed, along with its sessions, before
    // finish() is called below.
    test::SyncRig rig(account, imapClientSessions(options));
    rig.sync->syncAllFolders();
    const auto paths = rig.sync->folderPaths();
    // \All gives the archive role here because no folder with \Archive is listed.
    EXPECT_EQ(paths.value(FolderRole::archive), "[Gmail]/All Mail");
    EXPECT_EQ(rig.text("SELECT role FROM folders WHERE path='[Gmail]/Starred'"), "flagged");
    // The path keeps the server's encoded form, which later commands need, and the name alone is
    // decoded.
    EXPECT_EQ(rig.text("SELECT name FROM folders WHERE path='&AMQ-rger'"), QString::fromUtf8("Ärger"));

    const struct {
      const char *id;
      const char *thread;
      const char *labels;
      // The raw column values are compared: category 1 for a message that is not primary, tab 1
      // for promotions and 4 for forums.
      int category, tab;
    } rows[] = {{"g1|INBOX|1", "gm:1001", "", 0, 0},
                {"g1|INBOX|2", "gm:1002", "Shopping", 1, 1},
                {"g1|INBOX|3", "gm:1003", "Ärger", 1, 4}};  // the later tab search wins
    for (const auto &r : rows) {
      SCOPED_TRACE(r.id);
      EXPECT_EQ(rig.text("SELECT thread_id FROM messages WHERE id=?", {r.id}), r.thread);
      EXPECT_EQ(rig.text("SELECT labels FROM messages WHERE id=?", {r.id}), QString::fromUtf8(r.labels));
      EXPECT_EQ(rig.count("SELECT category FROM messages WHERE id=?", {r.id}), r.category);
      EXPECT_EQ(rig.count("SELECT tab FROM messages WHERE id=?", {r.id}), r.tab);
    }
    // These markers record that the one-time passes over all kept messages have finished; later
    // passes classify new mail alone.
    EXPECT_EQ(rig.store->kvValue("gmcat1:g1").value_or(""), "done");
    EXPECT_EQ(rig.store->kvValue("gmtab1:g1").value_or(""), "done");

    const std::optional<MailMessage> plans = rig.store->message("g1|INBOX|1");
    ASSERT_TRUE(plans);
    // The quotes inside the label must arrive escaped within the quoted string, as the STORE line
    // of the script spells out.
    rig.sync->setServerLabel({*plans}, true, "Re \"view\"");

    // The blanks around the query are dropped before it is sent; the script expects it without
    // them.
    const QStringList hits = rig.sync->serverSearch("  from:bob has:attachment ", 40);
    EXPECT_EQ(hits, QStringList{"g1|[Gmail]/All Mail|7"});
    EXPECT_EQ(rig.text("SELECT subject FROM messages WHERE id=?", {"g1|[Gmail]/All Mail|7"}), "Old report");
    EXPECT_EQ(rig.text("SELECT folder_role FROM messages WHERE id=?", {"g1|[Gmail]/All Mail|7"}), "archive");
  }
  EXPECT_TRUE(server.finish()) << server.transcript().toStdString();
}

// Gmail's one-time category and tab passes over three inbox passes. A failing
// "-category:primary" search still records the category pass as done; a failing
// tab search writes no tabs and no marker, so the next pass runs the tab pass
// again over every kept message; once both are done, only new mail is classified.
TEST(Gmail, FailedClassificationSearchesAndLaterPassesClassifyOnlyNewMail) {
  // The number makes the Message-ID unique.
  auto header = [](const char *from, const char *subject, int n) {
    return QByteArray("From: ") + from + "\r\nSubject: " + subject + "\r\nMessage-ID: <c" + QByteArray::number(n) +
           "@x>\r\n\r\n";
  };
  // The empty first entry lets a UID serve as the index.
  const QByteArray h[] = {{},
                          header("Ann <ann@example.net>", "Plans", 1),
                          header("Bea <bea@example.net>", "Tickets", 2),
                          header("carl@example.org", "New contact", 3),
                          header("dora@example.org", "Hello again", 4),
                          header("erin@example.org", "Question", 5)};
  // Writes the dialogue of one inbox pass and returns it with the next unused tag. For pass(4, 3,
  // {3, 2, 1}) that is M4 SELECT, M5 and M6 the searches, M7 the header fetch, and 8 as the next
  // tag. Once messages are known, a flags fetch comes in between and moves the rest on by one.
  auto pass = [&](int tag, int exists, const QList<int> &fresh) {
    QString uids;
    // Each UID brings its own leading space, since the reply is put straight behind the word
    // SEARCH.
    for (int u = 1; u <= exists; ++u) uids += " " + QString::number(u);
    QString out = QString("C: M%1 SELECT \"INBOX\"\nS: * %2 EXISTS\nS: * OK [UIDVALIDITY 11] ok\n"
                          "S: M%1 OK [READ-WRITE] done\n")
                      .arg(tag)
                      .arg(exists);
    out += QString("C~: M%1 UID SEARCH SINCE \\d+-[A-Z][a-z]{2}-\\d{4}\nS: * SEARCH%2\nS: M%1 OK\n").arg(tag + 1).arg(uids);
    out += QString("C: M%1 UID SEARCH ALL\nS: * SEARCH%2\nS: M%1 OK\n").arg(tag + 2).arg(uids);
    int next = tag + 3;
    // Counts on the fresh messages having the highest UIDs, so that the known ones are exactly 1
    // to known.
    const int known = exists - int(fresh.size());
    if (known > 0) {
      out += QString("C: M%1 UID FETCH %2 (UID FLAGS)\n").arg(next).arg(known == 1 ? "1" : QString("1:%1").arg(known));
      for (int u = 1; u <= known; ++u) out += QString("S: * %1 FETCH (UID %1 FLAGS ())\n").arg(u);
      out += QString("S: M%1 OK\n").arg(next++);
    }
    // Fresh UIDs are given newest first and without gaps, so the range runs from the last entry to
    // the first: {3, 2, 1} becomes "1:3".
    const QString set = fresh.size() == 1 ? QString::number(fresh.first())
                                          : QString("%1:%2").arg(fresh.last()).arg(fresh.first());
    out += QString("C~: M%1 UID FETCH %2 \\(UID FLAGS INTERNALDATE .*\n").arg(next).arg(set);
    for (int u : fresh) out += ScriptedServer::sendBytes(fetchLine(u, u, "", QString::number(1000 + u), h[u]));
    out += QString("S: M%1 OK\n").arg(next);
    return std::make_pair(out, next + 1);
  };
  auto search = [](int tag, const QString &criteria, const QString &reply) {
    // A refusal has no SEARCH line, just the tagged NO. An empty reply is something else: a
    // successful search without hits.
    if (reply.startsWith("NO"))
      return QString("C: M%1 UID SEARCH X-GM-RAW \"%2\"\nS: M%1 %3\n").arg(tag).arg(criteria, reply);
    return QString("C: M%1 UID SEARCH X-GM-RAW \"%2\"\nS: * SEARCH%3\nS: M%1 OK\n").arg(tag).arg(criteria, reply);
  };

  QString s = signIn();
  // First pass: both searches of Gmail's sorting fail part-way.
  auto [first, t1] = pass(4, 3, {3, 2, 1});
  s += first;
  s += search(t1, "-category:primary", "NO temporarily unavailable");
  s += search(t1 + 1, "category:promotions", " 1");
  // The first refusal ends the tab pass: updates and forums are not asked for, and the promotions
  // hit for message 1 is not written.
  s += search(t1 + 2, "category:social", "NO temporarily unavailable");
  // Second pass: categories only for the new message (3 is found again and
  // left alone); the tab pass runs again over all four.
  auto [second, t2] = pass(t1 + 3, 4, {4});
  s += second;
  // Message 3 was missed when the first search failed, but the category pass already counts as
  // done, so just the new message 4 takes its category from this answer.
  s += search(t2, "-category:primary", " 3 4");
  s += search(t2 + 1, "category:promotions", " 1");
  s += search(t2 + 2, "category:social", "");
  s += search(t2 + 3, "category:updates", " 4");
  s += search(t2 + 4, "category:forums", "");
  // Third pass: both passes only for the new message.
  auto [third, t3] = pass(t2 + 5, 5, {5});
  s += third;
  // The answers again name older messages: 1 and 3 as not primary, 2 under promotions, 1 under
  // social. None of these may change a row; message 5 alone is new.
  s += search(t3, "-category:primary", " 1 3 5");
  s += search(t3 + 1, "category:promotions", " 2 5");
  s += search(t3 + 2, "category:social", " 1");
  s += search(t3 + 3, "category:updates", "");
  s += search(t3 + 4, "category:forums", "");
  s += "X: drain\n";

  test::ScriptedServer server(s);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const Account account =
      test::scriptedAccount(server.host(), server.port(), "g1", "alice@gmail.example", ProviderKind::gmail);
  IMAPClientOptions options;
  options.timeoutSeconds = 10;
  {
    test::SyncRig rig(account, imapClientSessions(options));
    struct Row {
      int uid, category, tab;
    };
    auto check = [&](const QList<Row> &rows) {
      for (const Row &r : rows) {
        const QString id = QString("g1|INBOX|%1").arg(r.uid);
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(rig.count("SELECT category FROM messages WHERE id=?", {id}), r.category);
        EXPECT_EQ(rig.count("SELECT tab FROM messages WHERE id=?", {id}), r.tab);
      }
    };
    // Turned into int because the columns are read back as plain numbers.
    const int promotions = int(toRaw(MailTab::promotions)), updates = int(toRaw(MailTab::updates));

    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    EXPECT_EQ(rig.store->kvValue("gmcat1:g1").value_or(""), "done");
    // No marker at all, rather than one with another value, is what makes the next pass run the
    // tabs again.
    EXPECT_FALSE(rig.store->kvValue("gmtab1:g1"));
    check({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});

    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    EXPECT_EQ(rig.store->kvValue("gmtab1:g1").value_or(""), "done");
    // Message 1 gets its tab one pass late, from the repeated run, while message 3 keeps category
    // 0.
    check({{1, 0, promotions}, {2, 0, 0}, {3, 0, 0}, {4, 1, updates}});

    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    // Message 1 stays in promotions although the social search named it, and message 2 stays
    // without a tab although promotions named it.
    check({{1, 0, promotions}, {2, 0, 0}, {3, 0, 0}, {4, 1, updates}, {5, 1, promotions}});
  }
  EXPECT_TRUE(server.finish()) << server.transcript().toStdString();
}

} // namespace
} // namespace quirn
