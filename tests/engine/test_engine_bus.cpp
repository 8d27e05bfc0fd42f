// The engine on D-Bus, against a bus daemon of the test's own: the launcher
// badge following unread mail, seen by dbus-monitor, and the wake from sleep
// announced the way logind announces it.
#include "engine/account_sync_handle.h"
#include "engine/mail_engine.h"
#include "platform/sleep_watcher.h"
#include "support/fake_sync.h"
#include "support/manual_clock.h"
#include "support/engine_world.h"
#include "peers/private_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>

using namespace quirn;
using quirn::test::ManualClock;
using quirn::test::PrivateBus;
using quirn::test::monitorShows;

TEST(SleepWatcher, WakeRefreshesEveryAccountFiveSecondsLater) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  // The stand-in for logind owns its name, as the engine only listens to it.
  QDBusConnection logind = bus.connect("logind");
  ASSERT_TRUE(logind.interface()->registerService(SleepWatcher::kService).isValid());

  ManualClock clock;
  MailEngine engine(clock);
  engine.setSleepBus(bus.connect("engine"));
  engine.setBadgeBus(bus.connect("engine-badge"));
  auto account = std::make_shared<test::FakeSync>();
  engine.addSyncer("a", account);
  engine.start();

  auto emitSleep = [&](bool sleeping) {
    QDBusMessage m = QDBusMessage::createSignal(SleepWatcher::kPath, SleepWatcher::kInterface, "PrepareForSleep");
    m << sleeping;
    logind.send(m);
  };
  auto *watcher = engine.findChild<SleepWatcher *>();
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(watcher->listening());
  QSignalSpy woke(watcher, &SleepWatcher::woke);

  emitSleep(true);  // going to sleep: nothing to do
  emitSleep(false);
  ASSERT_TRUE(woke.wait(5000));
  EXPECT_EQ(woke.count(), 1);
  clock.advance(4999);
  EXPECT_EQ(account->pokes, 0);
  clock.advance(1);
  EXPECT_EQ(account->pokes, 1);
  EXPECT_FALSE(engine.refreshing()) << "a wake is not a user-started refresh";
}

TEST(LauncherBadge, FollowsUnreadMailThroughTheEngine) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QProcess monitor;
  monitor.start("dbus-monitor", {"--address", bus.address(), "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
  ASSERT_TRUE(monitor.waitForStarted(5000));
  QByteArray seen;
  ASSERT_TRUE(monitorShows(monitor, seen, "NameAcquired"));

  quirn::test::EngineWorld w("badge-bus");
  w.services.smart = false;
  w.engine->setBadgeBus(bus.connect("engine-badge"));
  w.engine->start();
  const MailMessage a = w.put("acct1", "INBOX", 1, "first");
  w.put("acct1", "INBOX", 2, "second");
  w.engine->scheduleChange();  // as synchronisation does after storing new mail
  w.clock.advance(MailEngine::kChangeWindowMs);
  ASSERT_TRUE(monitorShows(monitor, seen, "int64 2")) << seen.toStdString();

  seen.clear();
  w.engine->setSeen({a}, true, true);
  w.clock.advance(MailEngine::kChangeWindowMs);
  ASSERT_TRUE(monitorShows(monitor, seen, "int64 1")) << seen.toStdString();

  seen.clear();
  w.engine->markRead(Mailbox::allInboxes());
  w.clock.advance(MailEngine::kChangeWindowMs);
  ASSERT_TRUE(monitorShows(monitor, seen, "boolean false")) << seen.toStdString();
  monitor.terminate();
  monitor.waitForFinished(3000);
}
