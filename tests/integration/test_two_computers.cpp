// Two computers that share one backup folder, each a quirn-backup run over
// its own data and config folders on the same host (so with the same host
// name), with a real Dovecot for the account the second one takes over.
#include "model/account.h"
#include "peers/dovecot_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QThread>

using namespace quirn;

namespace {

struct Computer {
  QString data, config;
  QString conf() const { return config + "/Quirn/Quirn.conf"; }
};

QString backupTool() { return test::binaryDir() + "/tools/quirn-backup"; }
QString syncTool() { return test::binaryDir() + "/tools/quirn-sync"; }

// stdout of one run, or "failed: ..." when it did not exit 0.
QString run(const QString &program, const QStringList &args, const QByteArray &input = {}) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(60000)) return "failed: not started";
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(180000)) {
    p.kill();
    p.waitForFinished();
    return "failed: no end";
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return "failed: " + out + " " + QString::fromUtf8(p.readAllStandardError());
  return out;
}

QString pass(const Computer &c) {
  return run(backupTool(), {"--data-dir", c.data, "--config-dir", c.config, "--pass"});
}

QString sqlite(const QString &db, const QString &sql) {
  QProcess p;
  p.start("sqlite3", {db, sql});
  if (!p.waitForFinished(60000)) return "failed";
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray message(const QString &messageID, const QString &subject) {
  return QString("From: Bob <bob@example.org>\r\nTo: alice@example.org\r\nSubject: %1\r\n"
                 "Message-ID: %2\r\nDate: Thu, 31 Dec 2026 10:00:00 +0000\r\n\r\nHello.\r\n")
      .arg(subject, messageID)
      .toUtf8();
}

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TwoComputers, LabelsAccountsAndSnoozesTravelAndIdlePassesStayIdle) {
  test::DovecotServer dovecot;
  ASSERT_TRUE(dovecot.isRunning()) << dovecot.error().toStdString();
  ASSERT_TRUE(dovecot.addUser("alice", "secret"));

  const QString root = test::freshDir("two-computers");
  const QString shared = root + "/shared";
  const Computer a{root + "/a/data", root + "/a/config"}, b{root + "/b/data", root + "/b/config"};
  for (const Computer *c : {&a, &b}) {
    ASSERT_TRUE(QDir().mkpath(c->data) && QDir().mkpath(c->config + "/Quirn") && QDir().mkpath(shared));
    QSettings conf(c->conf(), QSettings::IniFormat);
    conf.setValue("backupFolder", shared);
  }
  Account account;
  account.id = "ACCOUNT-OF-A";
  account.email = "alice@example.org";
  account.displayName = "Alice";
  account.imap = {dovecot.host(), int(dovecot.imapsPort()), ConnectionSecurity::tls};
  account.smtp = {dovecot.host(), 25, ConnectionSecurity::startTLS};
  account.username = "alice";
  ASSERT_TRUE(AccountFile::saveTo(a.data + "/accounts.json", {account}));

  // A writes its set-up; B has nothing yet.
  ASSERT_EQ(pass(a), "wrote");
  ASSERT_EQ(pass(b), "applied");
  // A label added on A reaches B's store within two passes.
  ASSERT_EQ(sqlite(a.data + "/mail.sqlite", "INSERT INTO labels(name, color) VALUES('Travels', '#123456');"), "");
  EXPECT_EQ(pass(a), "wrote");
  EXPECT_EQ(pass(b), "applied");
  EXPECT_EQ(sqlite(b.data + "/mail.sqlite", "SELECT name || ' ' || color FROM labels;"), "Travels #123456");

  // Then nothing moves: no write, no apply, the file untouched.
  const QString file = shared + "/Quirn/Quirn Backup.plist";
  const QByteArray bytes = readAll(file);
  const QDateTime mtime = QFileInfo(file).lastModified();
  ASSERT_FALSE(bytes.isEmpty());
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pass(a), "nothing");
    EXPECT_EQ(pass(b), "nothing");
  }
  EXPECT_EQ(readAll(file), bytes);
  EXPECT_EQ(QFileInfo(file).lastModified(), mtime);

  // A's account is B's now, under the same id, and syncs there once B has
  // its password.
  const auto accountsOfB = AccountFile::loadFrom(b.data + "/accounts.json");
  ASSERT_TRUE(accountsOfB);
  ASSERT_EQ(accountsOfB->size(), 1);
  EXPECT_EQ(accountsOfB->first().email, "alice@example.org");
  EXPECT_EQ(accountsOfB->first().id, "ACCOUNT-OF-A");
  ASSERT_TRUE(dovecot.deliver("alice", "INBOX", message("<first@example.org>", "Already there")));
  const QStringList syncB{"--data-dir",       b.data, "--account", "ACCOUNT-OF-A", "--once",
                          "--password-stdin", "--ca-file", dovecot.caFile()};
  ASSERT_TRUE(run(syncTool(), syncB, "secret\n").endsWith("state idle"));
  EXPECT_EQ(sqlite(b.data + "/mail.sqlite", "SELECT subject FROM messages;"), "Already there");

  // Snoozes from A: one whose message B gets later, one whose time passes
  // before its message comes.
  const double now = double(QDateTime::currentSecsSinceEpoch());
  const double later = now + 3600, soon = now + 5;
  ASSERT_EQ(sqlite(a.data + "/mail.sqlite",
                   QString("INSERT INTO messages(id, account, folder, uid, message_id, snooze_until, date) VALUES"
                           "('a1', 'ACCOUNT-OF-A', 'INBOX', 1, '<arrives@example.org>', %1, %3),"
                           "('a2', 'ACCOUNT-OF-A', 'INBOX', 2, '<lapses@example.org>', %2, %3);")
                       .arg(later, 0, 'f', 1)
                       .arg(soon, 0, 'f', 1)
                       .arg(now, 0, 'f', 1)),
            "");
  EXPECT_EQ(pass(a), "wrote");
  EXPECT_EQ(pass(b), "applied");
  EXPECT_EQ(QJsonDocument::fromJson(QSettings(b.conf(), QSettings::IniFormat).value("pendingSnoozes").toString().toUtf8())
                .array()
                .size(),
            2);
  // The second one's time passes first (a state of the clock, not a time-out).
  while (double(QDateTime::currentSecsSinceEpoch()) <= soon + 1) QThread::msleep(200);
  ASSERT_TRUE(dovecot.deliver("alice", "INBOX", message("<arrives@example.org>", "Arrives")));
  ASSERT_TRUE(dovecot.deliver("alice", "INBOX", message("<lapses@example.org>", "Lapses")));
  ASSERT_TRUE(run(syncTool(), syncB, "secret\n").endsWith("state idle"));
  pass(b);
  EXPECT_EQ(sqlite(b.data + "/mail.sqlite", "SELECT subject || ' ' || IFNULL(CAST(snooze_until AS INTEGER), 'none') "
                                            "FROM messages WHERE subject != 'Already there' ORDER BY subject;"),
            QString("Arrives %1\nLapses none").arg(qint64(later)));
  EXPECT_EQ(QSettings(b.conf(), QSettings::IniFormat).value("pendingSnoozes").toString(), "[]");
}
