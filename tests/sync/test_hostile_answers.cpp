// A pass against a server whose answers break the rules: numbers that are no
// UID, FETCH answers for messages nobody asked for, and a folder whose name is
// not UTF-8.

#include "peers/scripted_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "sync/imap_client_session.h"

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::ScriptedServer;

QByteArray fetchLine(int seq, qint64 uid, const QByteArray &header) {
  return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(uid) + " FLAGS () INTERNALDATE \"" +
         QDateTime::currentDateTimeUtc().toString("dd-MMM-yyyy hh:mm:ss +0000").toLatin1() +
         "\" RFC822.SIZE 500 BODYSTRUCTURE (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 10 1) "
         "BODY[HEADER.FIELDS (FROM)] {" +
         QByteArray::number(header.size()) + "}\r\n" + header + ")\r\n";
}

QByteArray header(int n) {
  return "From: ann@example.net\r\nSubject: Mail " + QByteArray::number(n) + "\r\nMessage-ID: <m" +
         QByteArray::number(n) + "@x>\r\n\r\n";
}

TEST(HostileAnswers, OnlyAskedForUIDsAreStoredAndAnEightBitFolderNameGoesBackAsSent) {
  const QByteArray sentName = "Gesendete Objekte \xe9\xff";
  QString s = "S: * OK ready\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M1 OK\n"
              "C~: M2 LOGIN .*\nS: M2 OK welcome\nC: M3 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M3 OK\n"
              "C: M4 LIST \"\" \"*\"\n"
              "S: * LIST (\\HasNoChildren) \"/\" \"INBOX\"\n";
  s += ScriptedServer::sendBytes("* LIST (\\HasNoChildren \\Sent) \"/\" \"" + sentName + "\"\r\n");
  s += "S: M4 OK\n"
       "C: M5 SELECT \"INBOX\"\nS: * 4 EXISTS\nS: * OK [UIDVALIDITY 11] ok\nS: M5 OK [READ-WRITE] done\n"
       "C~: M6 UID SEARCH SINCE \\d+-[A-Z][a-z]{2}-\\d{4}\nS: * SEARCH 1 -5 2 0 4294967296\nS: M6 OK\n"
       "C: M7 UID SEARCH ALL\nS: * SEARCH 1 2 -5\nS: M7 OK\n"
       "C~: M8 UID FETCH 1:2 \\(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE BODY.PEEK\\[HEADER.FIELDS "
       "\\(.*\\)\\]\\)\n";
  // Two messages asked for, two more that were not, one of them under a number
  // that is no UID.
  for (const QByteArray &line :
       {fetchLine(2, 2, header(2)), fetchLine(1, 1, header(1)), fetchLine(3, 3, header(3)), fetchLine(4, -4, header(4))})
    s += ScriptedServer::sendBytes(line);
  s += "S: M8 OK\n";
  // The Sent folder's name goes back byte for byte, as a literal.
  s += "C: M9 SELECT {" + QString::number(sentName.size()) + "}\nS: + go on\nR: " + QString::number(sentName.size()) +
       "\nC: \nS: * 0 EXISTS\nS: * OK [UIDVALIDITY 12] ok\nS: M9 OK done\n"
       "X: drain\n";

  ScriptedServer server(s);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const Account account = test::scriptedAccount(server.host(), server.port(), "h1", "alice@example.org");
  IMAPClientOptions options;
  options.timeoutSeconds = 30;
  {
    test::SyncRig rig(account, imapClientSessions(options));
    try {
      rig.sync->syncAllFolders();
    } catch (const std::exception &e) {
      ADD_FAILURE() << "the pass failed: " << e.what();
    }
    EXPECT_EQ(rig.store->queryUIDs("SELECT uid FROM messages ORDER BY uid"), (QList<qint64>{1, 2}));
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM fts"), 2);
    // The user sees a readable name; the server's bytes stay behind it.
    const QString sentPath = rig.sync->folderPaths().value(FolderRole::sent);
    EXPECT_EQ(rig.text("SELECT name FROM folders WHERE path=?", {sentPath}),
              QString::fromUtf8("Gesendete Objekte \xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_EQ(rig.count("SELECT uidvalidity FROM folders WHERE path=?", {sentPath}), 12);
  }
  EXPECT_TRUE(server.finish(30000)) << server.transcript().toStdString();
  EXPECT_TRUE(server.transcript().contains("L: Gesendete Objekte \\xe9\\xff")) << server.transcript().toStdString();
}

} // namespace
} // namespace quirn
