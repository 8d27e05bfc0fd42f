// quirn-sync killed again and again while it stores headers and bodies: the
// file stays whole, every loaded body stays searchable, and a last pass ends
// exactly where one uninterrupted pass would.

#include "peers/dovecot_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quirn {
namespace {

using test::DovecotAccount;
using test::MailSpec;

QString sqlite(const QString &db, const QString &sql) {
  QProcess p;
  p.start("sqlite3", {db, sql});
  if (!p.waitForFinished(60000)) return QStringLiteral("(sqlite3 did not finish)");
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void expectWhole(const QString &db) {
  EXPECT_EQ(sqlite(db, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(sqlite(db, "INSERT INTO fts(fts) VALUES('integrity-check'); SELECT 'ok';"), "ok");
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM messages;"), sqlite(db, "SELECT COUNT(*) FROM fts;"));
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM fts f LEFT JOIN messages m ON m.rowid = f.rowid AND m.id = f.id "
                       "WHERE m.id IS NULL;"),
            "0");
  // A body marked loaded is a body that search finds.
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM messages m JOIN fts f ON f.rowid = m.rowid "
                       "WHERE m.body_loaded = 1 AND COALESCE(f.body, '') = '';"),
            "0");
}

TEST(KilledSync, EveryRoundLeavesAWholeStoreAndTheLastPassIsExact) {
  DovecotAccount server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  constexpr int kMessages = 100;
  QList<MailSpec> mails;
  for (int i = 0; i < kMessages; ++i) {
    MailSpec m;
    m.subject = QString("Report %1").arg(i);
    m.body = QString("Figures for week %1 of the zeppelin project.\n").arg(i);
    m.date = QDateTime::currentDateTimeUtc().addSecs(-60 * i);
    mails << m;
  }
  ASSERT_TRUE(server.append(mails));
  const QString dir = test::freshDir("killed-sync-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
  ASSERT_TRUE(AccountFile::saveTo(dir + "/accounts.json", {server.account()}));
  const QString db = dir + "/mail.sqlite";
  const QStringList args = {"--data-dir", dir,   "--account", "acct1", "--once", "--password-stdin",
                            "--ca-file",  server.server().caFile()};
  // Rows plus loaded bodies: grows with every commit of either.
  auto progress = [&] {
    return QFile::exists(db) ? sqlite(db, "SELECT COUNT(*) + COALESCE(SUM(body_loaded), 0) FROM messages;")
                             : QStringLiteral("none");
  };
  auto start = [&](QProcess &p) {
    p.start(test::binaryDir() + "/tools/quirn-sync", args);
    if (!p.waitForStarted()) return false;
    p.write("secret\n");
    // No event loop runs while the rounds wait: hand the line over now.
    p.waitForBytesWritten(30000);
    p.closeWriteChannel();
    return true;
  };

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    QProcess p;
    ASSERT_TRUE(start(p));
    // Killed once this round has stored something new (headers in the first
    // rounds, bodies later), a random moment after that.
    const QString before = progress();
    QElapsedTimer waited;
    waited.start();
    while (p.state() != QProcess::NotRunning && waited.elapsed() < 120000 && progress() == before)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 60)));
    p.kill();  // SIGKILL
    p.waitForFinished(60000);
    expectWhole(db);
  }

  QProcess last;
  ASSERT_TRUE(start(last));
  ASSERT_TRUE(last.waitForFinished(240000));
  EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
  expectWhole(db);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM messages WHERE folder='INBOX';").toInt(), kMessages);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(DISTINCT uid) FROM messages WHERE folder='INBOX';").toInt(), kMessages);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM messages WHERE body_loaded=1;").toInt(), kMessages);
  MailStore store(db, true);
  EXPECT_EQ(store.search("zeppelin", 1000).size(), kMessages);
}

} // namespace
} // namespace quirn
