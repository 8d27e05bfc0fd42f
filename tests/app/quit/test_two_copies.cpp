// Two quirn programs started on one data folder with no session bus to find
// each other on: the data folder's lock lets one of them run, so a message
// due in the outbox reaches the SMTP server once.
#include "model/account.h"
#include "model/mail_records.h"
#include "peers/dovecot_server.h"
#include "peers/smtp_server.h"
#include "store/mail_store.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

// Polls until the condition holds, about every 200 ms plus whatever the condition itself takes.
// The last call after the deadline counts a condition that came true during the final sleep, and
// means even a zero timeout checks once.
bool waitFor(const std::function<bool()> &done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(200);
  }
  return done();
}

// The outbox is filled before either program starts, then the test sorts out which copy ended and
// which runs, and counts deliveries only once both are gone.
TEST(TwoCopies, WithoutABusOneFolderSendsADueMessageOnce) {
  DovecotServer imap;
  ASSERT_TRUE(imap.isRunning()) << imap.error().toStdString();
  const QString user = "two" + QUuid::createUuid().toString(QUuid::Id128).left(8);
  const QString password = "s3cret pass";
  ASSERT_TRUE(imap.addUser(user, password));
  SMTPServer::Options o;
  o.users = QJsonObject{{user, password}};
  SMTPServer smtp(o);
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();

  const QString home = freshDir(user);
  const QString data = home + "/data/Quirn";
  for (const char *d : {"data/Quirn", "config/Quirn", "cache", "runtime"}) ASSERT_TRUE(QDir().mkpath(home + "/" + d));
  // The XDG base directory rules ask for a runtime folder that only its owner can enter, mode
  // 0700.
  QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The SMTP account uses STARTTLS, so both programs get the test server's CA certificates through
  // --ca-file.
  QFile ca(home + "/ca.pem");
  ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
  for (const QSslCertificate &c : smtp.caCertificates()) ca.write(c.toPem());
  ca.close();

  Account account;
  account.id = "two-acct";
  account.email = user + "@example.com";
  account.displayName = "Ann";
  account.username = user;
  account.imap = {imap.host(), int(imap.imapPort()), ConnectionSecurity::none};
  account.smtp = {smtp.host(), int(smtp.plainPort()), ConnectionSecurity::startTLS};
  ASSERT_TRUE(AccountFile::saveTo(data + "/accounts.json", {account}));
  {
    // The inner block closes this store before the programs open the same database file.
    MailStore store(data + "/mail.sqlite");
    ASSERT_TRUE(store.isOpen());
    OutboxItem due;
    due.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    due.account = account.id;
    due.raw = "From: Ann <" + account.email.toUtf8() +
              ">\r\nTo: bob@example.net\r\nSubject: Due once\r\nMessage-ID: <due-once@example.com>\r\n"
              "Date: Thu, 31 Dec 2026 10:00:00 +0000\r\n\r\nSee you at noon.\r\n";
    due.recipients = {"bob@example.net"};
    // A minute in the past, so the message is already due when the programs start.
    due.sendAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    due.status = "pending";
    due.subject = "Due once";
    due.toSummary = "bob@example.net";
    due.messageID = "<due-once@example.com>";
    ASSERT_TRUE(store.saveOutboxItem(due));
  }

  const auto launch = [&] {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    p->setProcessEnvironment(env);
    // Only standard output is forwarded. Standard error stays readable here, and the check of the
    // refused copy's message depends on that.
    p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p->start(QUIRN_BINARY, {"--account", account.id, "--password-stdin", "--ca-file", home + "/ca.pem"});
    EXPECT_TRUE(p->waitForStarted(10000));
    p->write((password + "\n").toUtf8());
    // No event loop runs in this test, so the password line has to be pushed out before the pipe
    // is closed.
    EXPECT_TRUE(p->waitForBytesWritten(10000));
    p->closeWriteChannel();
    return p;
  };
  // Neither start waits for the other to settle, so either copy may get the folder; the checks
  // below must not assume which.
  auto first = launch();
  auto second = launch();

  // Whichever took the folder runs; the other said why and left.
  std::unique_ptr<QProcess> *running = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // The copy that ends names the other as the running one: if first ends, running points to
    // second. Each wait gives up after 100 ms, so both are watched in turn.
    if (first->waitForFinished(100)) running = &second;
    else if (second->waitForFinished(100)) running = &first;
    return running != nullptr;
  }, 120000)) << "both copies kept running";
  // Picks the opposite of running, the copy that ended.
  QProcess &left = **(running == &first ? &second : &first);
  // The result is ignored because waitForFinished returns false for a process already seen to end.
  left.waitForFinished(10000);
  EXPECT_EQ(left.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(left.readAllStandardError()).contains("Quirn is already running."));

  EXPECT_TRUE(waitFor([&] { return !smtp.messages().isEmpty(); }, 120000)) << "the due message never went out";
  (*running)->terminate();
  // Counting waits for the exit, so a second copy sent as late as during shutdown would still show
  // up in the total.
  ASSERT_TRUE((*running)->waitForFinished(120000));
  EXPECT_EQ((*running)->exitCode(), 0);
  EXPECT_EQ(smtp.messages().size(), 1);
  if (HasFailure()) {
    QFile log(data + "/quirn.log");
    if (log.open(QIODevice::ReadOnly)) std::cerr << "quirn.log:\n" << log.readAll().right(6000).toStdString() << "\n";
  }
}

}  // namespace
