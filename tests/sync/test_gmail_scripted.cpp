// Gmail's extensions (X-GM-EXT-1, X-GM-LABELS, X-GM-THRID, X-GM-RAW and the
// \All folder) against a scripted server, since no real Gmail is reachable.

#include "peers/scripted_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "sync/imap_client_session.h"

#include <gtest/gtest.h>

namespace quirn {
namespace {

// One scenario line that sends bytes exactly (escaped for the script).
QString sendBytes(const QByteArray &bytes) {
  QString out = "SJ: ";
  for (char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += QChar::fromLatin1(c);
  }
  return out + "\n";
}

QString signIn() {
  const QString caps = "S: * CAPABILITY IMAP4rev1 X-GM-EXT-1 UIDPLUS MOVE IDLE\n";
  return "S: * OK Gimap ready\nC: M1 CAPABILITY\n" + caps + "S: M1 OK\nC~: M2 LOGIN .*\nS: M2 OK welcome\n" +
         "C: M3 CAPABILITY\n" + caps + "S: M3 OK\n";
}

QByteArray fetchLine(int seq, qint64 uid, const QString &labels, const QString &thread, const QByteArray &header) {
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
  const QByteArray h7 = "From: bob@example.net\r\nSubject: Old report\r\nMessage-ID: <p7@x>\r\n\r\n";
  QString s = signIn();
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
  s += sendBytes(fetchLine(3, 3, "\\Important \"&AMQ-rger\"", "1003", h3));
  s += sendBytes(fetchLine(2, 2, "Shopping", "1002", h2));
  s += sendBytes(fetchLine(1, 1, "", "1001", h1));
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
  s += "C: M4 EXAMINE \"[Gmail]/All Mail\"\nS: * 9 EXISTS\nS: * OK [UIDVALIDITY 13] ok\nS: M4 OK [READ-ONLY] done\n"
       "C: M5 UID SEARCH X-GM-RAW \"from:bob has:attachment\"\nS: * SEARCH 7\nS: M5 OK\n"
       "C~: M6 UID FETCH 7 .*\n";
  s += sendBytes(fetchLine(9, 7, "\"Reports\"", "1007", h7));
  s += "S: M6 OK\nX: drain\n";

  test::ScriptedServer server(s);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  Account account;
  account.id = "g1";
  account.email = "alice@gmail.example";
  account.provider = ProviderKind::gmail;
  account.username = "alice";
  account.imap = {server.host(), int(server.port()), ConnectionSecurity::none};
  ImapClientOptions options;
  options.timeoutSeconds = 10;
  {
    test::SyncRig rig(account, imapClientSessions(options));
    rig.sync->syncAllFolders();
    const auto paths = rig.sync->folderPaths();
    EXPECT_EQ(paths.value(FolderRole::archive), "[Gmail]/All Mail");
    EXPECT_EQ(rig.text("SELECT role FROM folders WHERE path='[Gmail]/Starred'"), "flagged");
    EXPECT_EQ(rig.text("SELECT name FROM folders WHERE path='&AMQ-rger'"), QString::fromUtf8("Ärger"));

    const struct {
      const char *id;
      const char *thread;
      const char *labels;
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
    EXPECT_EQ(rig.store->kvValue("gmcat1:g1").value_or(""), "done");
    EXPECT_EQ(rig.store->kvValue("gmtab1:g1").value_or(""), "done");

    const std::optional<MailMessage> plans = rig.store->message("g1|INBOX|1");
    ASSERT_TRUE(plans);
    rig.sync->setServerLabel({*plans}, true, "Re \"view\"");

    const QStringList hits = rig.sync->serverSearch("  from:bob has:attachment ", 40);
    EXPECT_EQ(hits, QStringList{"g1|[Gmail]/All Mail|7"});
    EXPECT_EQ(rig.text("SELECT subject FROM messages WHERE id=?", {"g1|[Gmail]/All Mail|7"}), "Old report");
    EXPECT_EQ(rig.text("SELECT folder_role FROM messages WHERE id=?", {"g1|[Gmail]/All Mail|7"}), "archive");
  }
  EXPECT_TRUE(server.finish()) << server.transcript().toStdString();
}

} // namespace
} // namespace quirn
