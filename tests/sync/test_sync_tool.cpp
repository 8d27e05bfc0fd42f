// The headless quirn-sync program against Dovecot: one pass, a refused
// password, and following with push until it is told to stop.

#include "peers/dovecot_server.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quirn {
namespace {

using test::DovecotAccount;
using test::MailSpec;

QString tool() { return test::binaryDir() + "/tools/quirn-sync"; }

qint64 countRows(const QString &db, const QString &sql) {
  QProcess p;
  p.start("sqlite3", {db, sql});
  if (!p.waitForFinished(30000)) return -1;
  return p.readAllStandardOutput().trimmed().toLongLong();
}

class SyncTool : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    dir = test::freshDir("tool-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(AccountFile::saveTo(dir + "/accounts.json", {server.account()}));
    QList<MailSpec> mails;
    for (int i = 0; i < 10; ++i) {
      MailSpec m;
      m.subject = QString("Tool %1").arg(i);
      mails << m;
    }
    ASSERT_TRUE(server.append(mails));
  }
  QStringList args(const QString &mode) {
    return {"--data-dir", dir, "--account", "acct1", mode, "--password-stdin", "--ca-file", server.server().caFile()};
  }
  DovecotAccount server;
  QString dir;
};

TEST_F(SyncTool, OncePassFillsTheDatabase) {
  QProcess p;
  p.start(tool(), args("--once"));
  ASSERT_TRUE(p.waitForStarted());
  p.write("secret\n");
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(countRows(dir + "/mail.sqlite", "SELECT COUNT(*) FROM messages WHERE folder='INBOX';"), 10);
  EXPECT_EQ(countRows(dir + "/mail.sqlite", "SELECT COUNT(*) FROM folders WHERE role='inbox';"), 1);
  EXPECT_EQ(countRows(dir + "/mail.sqlite", "SELECT COUNT(*) FROM messages WHERE body_loaded=1;"), 10);
}

// Words that stand only inside attachments are found by search after one
// pass: the tool reads them through the extraction program.
TEST_F(SyncTool, OncePassIndexesTheWordsOfAttachments) {
  const QString fixtures = test::sourceDir() + "/tests/fixtures/attachments";
  const QString items = dir + "/with-attachments.json";
  QProcess make;
  make.start(test::kPython, {"-c", R"(
import json, sys
from email.message import EmailMessage
m = EmailMessage()
m["From"] = "bob@example.org"
m["To"] = "alice@example.org"
m["Subject"] = "Papers for the board"
m.set_content("Both are attached.")
m.add_attachment(open(sys.argv[1] + "/text.pdf", "rb").read(), maintype="application", subtype="pdf",
                 filename="minutes.pdf")
m.add_attachment(open(sys.argv[1] + "/report.docx", "rb").read(), maintype="application",
                 subtype="octet-stream", filename="report.docx")
json.dump([{"folder": "INBOX", "raw": m.as_string(), "flags": [], "date": 1767225600}], open(sys.argv[2], "w"))
)", fixtures, items});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  bool appended = false;
  server.peer({"append", items}, &appended);
  ASSERT_TRUE(appended);

  QProcess p;
  p.start(tool(), args("--once"));
  ASSERT_TRUE(p.waitForStarted());
  p.write("secret\n");
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(240000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString db = dir + "/mail.sqlite";
  const auto found = [&](const QString &word) {
    return countRows(db, "SELECT COUNT(*) FROM messages m JOIN fts f ON f.rowid = m.rowid WHERE fts MATCH '" + word +
                             "' AND m.subject = 'Papers for the board';");
  };
  EXPECT_EQ(found("ferry"), 1);       // only in the PDF
  EXPECT_EQ(found("lighthouse"), 1);  // only in the docx
  EXPECT_EQ(found("gauges"), 1);
  EXPECT_EQ(found("attached"), 1);    // the body, as before
  EXPECT_EQ(found("zeppelin"), 0);
}

TEST_F(SyncTool, RefusedPasswordExitsWithTheErrorText) {
  QProcess p;
  p.start(tool(), args("--once"));
  ASSERT_TRUE(p.waitForStarted());
  p.write("wrong\n");
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_NE(p.exitCode(), 0);
  const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
  EXPECT_FALSE(err.isEmpty());
  EXPECT_FALSE(err.contains("wrong"));  // the password never reaches the output
}

// A store file that is no database ends the run with that alone, whatever
// the password, in both modes, and is left exactly as it was.
TEST_F(SyncTool, AStoreThatCannotBeOpenedEndsTheRunWithItsTextAndStaysAsItWas) {
  struct Case {
    const char *mode, *password;
  };
  const QByteArray notADatabase = QByteArray("not a database, kept as it is\n").repeated(200);
  for (const Case c : {Case{"--once", "secret"}, Case{"--once", "wrong"}, Case{"--follow", "secret"}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.password);
    QFile f(dir + "/mail.sqlite");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(notADatabase);
    f.close();
    QProcess p;
    p.start(tool(), args(c.mode));
    ASSERT_TRUE(p.waitForStarted());
    p.write(QByteArray(c.password) + "\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains("Cannot open " + dir + "/mail.sqlite.")) << err.toStdString();
    EXPECT_FALSE(err.contains(c.password));  // the password never reaches the output
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), notADatabase);
    f.close();
  }
}

TEST_F(SyncTool, ServerRefusalsReachTheApplicationLog) {
  // The log is the real quirn.log in the application folder of the run.
  const QString home = test::freshDir("tool-log-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", home);
  p.setProcessEnvironment(env);
  p.start(tool(), args("--once"));
  ASSERT_TRUE(p.waitForStarted());
  p.write("wrong-pass\n");
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_NE(p.exitCode(), 0);
  QFile f(home + "/Quirn/quirn.log");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  const QString log = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(log.contains(QString::fromUtf8("imap alice@example.org: LOGIN *** → NO [AUTHENTICATIONFAILED]")))
      << log.toStdString();
  EXPECT_FALSE(log.contains("wrong-pass"));
}

TEST_F(SyncTool, ACredentialTheAccountStoreCannotGiveEndsThePassWithItsText) {
  // Without --password-stdin the credential comes from the account store,
  // which has neither a saved password nor OAuth tokens for these accounts.
  const struct {
    const char *name;
    AuthKind auth;
    const char *text;
  } cases[] = {
      {"password", AuthKind::password, "No password saved for alice@example.org."},
      {"OAuth", AuthKind::oauthGoogle, "Sign in to alice@example.org again"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Account a = server.account();
    a.auth = c.auth;
    ASSERT_TRUE(AccountFile::saveTo(dir + "/accounts.json", {a}));
    QProcess p;
    p.start(tool(), {"--data-dir", dir, "--account", "acct1", "--once", "--ca-file", server.server().caFile()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.text));
  }
}

TEST_F(SyncTool, FollowTakesPushedMailUntilTerminated) {
  QProcess p;
  p.start(tool(), args("--follow"));
  ASSERT_TRUE(p.waitForStarted());
  p.write("secret\n");
  p.closeWriteChannel();
  QByteArray out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!out.contains("state idle") && std::chrono::steady_clock::now() < until) {
    p.waitForReadyRead(500);
    out += p.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("state idle")) << p.readAllStandardError().toStdString();
  // The push connection starts some seconds after the first pass; mail that
  // comes before it is in IDLE waits for the next change. Deliver until one
  // delivery is noticed: the quick pass then takes all of them.
  int delivered = 0;
  bool arrived = false;
  while (!arrived && std::chrono::steady_clock::now() < until) {
    MailSpec pushed;
    pushed.subject = QString("Pushed to the tool %1").arg(++delivered);
    ASSERT_TRUE(server.append({pushed}));
    for (int i = 0; i < 15 && !arrived; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      arrived = countRows(dir + "/mail.sqlite",
                          "SELECT COUNT(*) FROM messages WHERE subject LIKE 'Pushed to the tool%';") == delivered;
    }
  }
  EXPECT_TRUE(arrived);
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
} // namespace quirn
