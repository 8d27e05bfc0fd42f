// The running account against a real Dovecot and against peers that fail:
// push through IDLE, a refused password, a server that never answers and a
// connection cut in the middle of a fetch.

#include "peers/dovecot_server.h"
#include "peers/scripted_server.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "support/mapped_clock.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quirn {
namespace {

using test::DovecotAccount;
using test::MailSpec;
using test::MappedClock;
using test::SyncRig;

int countKind(const QList<AccountSyncState> &states, AccountSyncState::Kind kind) {
  return int(std::count_if(states.begin(), states.end(), [&](const AccountSyncState &s) { return s.kind == kind; }));
}

bool waited(const std::vector<double> &waits, double seconds) {
  return std::find(waits.begin(), waits.end(), seconds) != waits.end();
}

// Start delay and back-offs pass quickly; the 300 s schedule and the long
// failure waits never end by themselves, so whatever happens later was
// caused by a push or a poke.
double shortStart(double s) { return s == 8 ? 0.05 : (s >= 15 ? 3600 : s); }

TEST(RunningSync, NewMailArrivesThroughIdleAsAQuickInboxPass) {
  DovecotAccount server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  ASSERT_TRUE(server.append({MailSpec{}}));
  MappedClock clock(shortStart);
  SyncRig rig(server.account(), server.sessions(), &clock);
  rig.sync->start();
  ASSERT_TRUE(rig.host.waitUntil([&] { return countKind(rig.host.states(), AccountSyncState::Kind::idle) == 1; }));
  // Let the push connection reach IDLE before the delivery.
  ASSERT_TRUE(rig.host.waitUntil([&] { return waited(clock.waits(), 8); }));

  // Mail that comes before the push connection is in IDLE waits for the next
  // change; deliver until a delivery is noticed.
  QStringList delivered;
  bool arrived = false;
  for (int round = 0; round < 20 && !arrived; ++round) {
    MailSpec pushed;
    pushed.subject = QString("Pushed %1").arg(round);
    pushed.body = "Arrived while idling\n";
    ASSERT_TRUE(server.append({pushed}));
    delivered << pushed.subject;
    arrived = rig.host.waitUntil(
        [&] {
          return rig.count("SELECT COUNT(*) FROM messages WHERE subject LIKE 'Pushed %'") == delivered.size() &&
                 rig.host.presented().size() == delivered.size();
        },
        3);
  }
  ASSERT_TRUE(arrived);
  // One full pass only: the new rows came with quick passes IDLE asked for.
  EXPECT_EQ(countKind(rig.host.states(), AccountSyncState::Kind::syncing), 1);
  for (const MailMessage &m : rig.host.presented()) {
    SCOPED_TRACE(m.subject.toStdString());
    EXPECT_TRUE(delivered.contains(m.subject));
    // Fresh unseen mail has its body fetched before it is announced.
    EXPECT_TRUE(m.bodyLoaded);
    EXPECT_EQ(m.snippet, "Arrived while idling");
  }
  rig.sync->stop();
}

TEST(RunningSync, StopEndsThePushLoopWhileItWaitsOnAServerWithoutIdle) {
  // Without IDLE the push connection polls every two minutes; stop() must
  // end that wait, not sit it out.
  DovecotAccount server(/*trimmedCapabilities=*/true);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  MappedClock clock(shortStart);
  SyncRig rig(server.account(), server.sessions(), &clock);
  rig.sync->start();
  ASSERT_TRUE(rig.host.waitUntil([&] { return countKind(rig.host.states(), AccountSyncState::Kind::idle) == 1; }));
  ASSERT_TRUE(rig.host.waitUntil([&] { return rig.host.credentialCalls() == 2; }));  // the push connection signed in
  rig.sync->stop();
  rig.sync.reset();  // joins the push loop, which must leave its poll wait
  EXPECT_TRUE(rig.logs().filter(" — reconnecting").isEmpty()) << rig.logs().join('\n').toStdString();
}

TEST(RunningSync, ARefusedPasswordWaitsTenMinutesInBothLoops) {
  DovecotAccount server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  MappedClock clock(shortStart);
  SyncRig rig(server.account(), server.sessions(), &clock);
  rig.host.setPassword("wrong");
  rig.sync->start();
  ASSERT_TRUE(rig.host.waitUntil([&] {
    const auto w = clock.waits();
    return std::count(w.begin(), w.end(), 600.0) == 2;
  }));
  const QList<AccountSyncState> states = rig.host.states();
  ASSERT_EQ(countKind(states, AccountSyncState::Kind::error), 1);
  EXPECT_FALSE(states.last().error.isEmpty());
  // Neither loop retried the sign-in: one attempt each.
  EXPECT_EQ(rig.host.credentialCalls(), 2);
  const QStringList logs = rig.logs();
  EXPECT_EQ(logs.filter(" — reconnecting").size(), 1) << logs.join('\n').toStdString();
  EXPECT_EQ(logs.filter(QRegularExpression("^sync alice@example.org: ")).size(), 1);
  rig.sync->stop();
}

TEST(RunningSync, AServerThatNeverAnswersFailsThePassAndStopStillEndsIt) {
  test::ScriptedServer silent("X: sleep 600\n");
  ASSERT_TRUE(silent.isRunning()) << silent.error().toStdString();
  const Account account = test::scriptedAccount(silent.host(), silent.port(), "silent", "quiet@example.org");
  IMAPClientOptions options;
  options.timeoutSeconds = 0.5;
  MappedClock clock(shortStart);
  SyncRig rig(account, imapClientSessions(options), &clock);
  try {
    rig.sync->syncAllFolders();
    ADD_FAILURE() << "the pass succeeded";
  } catch (const MailNetError &e) {
    EXPECT_EQ(e.kind(), MailNetError::Kind::timeout);
  }
  // The first connection of an operation is not retried.
  EXPECT_EQ(rig.host.credentialCalls(), 1);

  rig.sync->start();
  ASSERT_TRUE(rig.host.waitUntil([&] { return countKind(rig.host.states(), AccountSyncState::Kind::error) == 1; }));
  ASSERT_TRUE(rig.host.waitUntil([&] { return waited(clock.waits(), 5); }));
  rig.sync->stop();
  rig.sync.reset();  // joins both loops
}

TEST(RunningSync, StopEndsBothLoopsWhileTheirReadsBlockOnASilentServer) {
  // With a two-minute time-out, neither loop would leave its read on its own
  // before the bound below; stop() has to break the reads.
  test::ScriptedServer silent("X: sleep 600\n");
  ASSERT_TRUE(silent.isRunning()) << silent.error().toStdString();
  const Account account = test::scriptedAccount(silent.host(), silent.port(), "silent", "quiet@example.org");
  IMAPClientOptions options;
  options.timeoutSeconds = 120;
  MappedClock clock(shortStart);
  SyncRig rig(account, imapClientSessions(options), &clock);
  rig.sync->start();
  // Both loops have fetched the secret and are waiting for a greeting.
  ASSERT_TRUE(rig.host.waitUntil([&] { return rig.host.credentialCalls() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  QElapsedTimer elapsed;
  elapsed.start();
  rig.sync->stop();
  rig.sync.reset();  // joins both loops and the connection workers
  EXPECT_LT(elapsed.elapsed(), 10000);
  EXPECT_EQ(countKind(rig.host.states(), AccountSyncState::Kind::error), 0);
}

TEST(RunningSync, AConnectionCutMidFetchIsRetriedOnceOnANewConnection) {
  DovecotAccount server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  QList<MailSpec> mails;
  for (int i = 0; i < 120; ++i) {
    MailSpec m;
    m.subject = QString("Message number %1 with a subject long enough to fill the fetch").arg(i);
    m.date = QDateTime::currentDateTimeUtc().addDays(-i % 90);
    mails << m;
  }
  ASSERT_TRUE(server.append(mails));

  QProcess proxy;
  proxy.start(test::kPython, {test::sourceDir() + "/tests/sync/cut_proxy.py",
                              QString::number(server.server().imapPort()), "9000"});
  ASSERT_TRUE(proxy.waitForReadyRead(10000));
  const quint16 port = quint16(proxy.readLine().trimmed().toUInt());
  ASSERT_NE(port, 0);

  SyncRig rig(server.plainAccount(port), server.sessions());
  rig.sync->syncAllFolders();
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 120);
  EXPECT_EQ(rig.host.credentialCalls(), 2);
  proxy.waitForReadyRead(200);
  const QString seen = QString::fromUtf8(proxy.readAll());
  EXPECT_TRUE(seen.contains("connection 1"));
  EXPECT_FALSE(seen.contains("connection 3")) << seen.toStdString();
  proxy.kill();
  proxy.waitForFinished(5000);
}

} // namespace
} // namespace quirn
