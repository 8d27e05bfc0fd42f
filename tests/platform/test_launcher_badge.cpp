// The launcher badge on a bus of the test's own, seen by dbus-monitor.
#include "platform/launcher_badge.h"
#include "peers/private_bus.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace quirn;
using quirn::test::PrivateBus;
using quirn::test::monitorShows;

TEST(LauncherBadge, UpdateSignalCarriesCountAndVisibility) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QProcess monitor;
  // The address ties the monitor to the private bus, and the match rule keeps signals of other
  // interfaces out of its output.
  monitor.start("dbus-monitor", {"--address", bus.address(), "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
  ASSERT_TRUE(monitor.waitForStarted(5000));
  QByteArray seen;
  // dbus-monitor prints its own NameAcquired signal once it listens.
  ASSERT_TRUE(monitorShows(monitor, seen, "NameAcquired")) << seen.toStdString();

  // Created only once the monitor listens, since a signal sent earlier would not be seen.
  LauncherBadge badge(bus.connect("badge"));
  badge.show(7);
  ASSERT_TRUE(monitorShows(monitor, seen, "boolean true")) << seen.toStdString();
  // dbus-monitor spreads a signal over indented lines; simplified() folds them into single spaces,
  // so a key and its value can be matched as one string.
  const QString signal = QString::fromUtf8(seen).simplified();
  EXPECT_TRUE(signal.contains("interface=com.canonical.Unity.LauncherEntry; member=Update")) << signal.toStdString();
  EXPECT_TRUE(signal.contains("string \"application://quirn.desktop\""));
  EXPECT_TRUE(signal.contains("string \"count\" variant int64 7"));
  EXPECT_TRUE(signal.contains("string \"count-visible\" variant boolean true"));

  // Drops the first signal's text, so the checks below can only be met by what show(0) sends.
  seen.clear();
  badge.show(0);
  ASSERT_TRUE(monitorShows(monitor, seen, "boolean false")) << seen.toStdString();
  EXPECT_TRUE(QString::fromUtf8(seen).simplified().contains("string \"count\" variant int64 0"));
  // Zero still sends a count of 0 with the badge hidden, but shown() then reports no value rather
  // than 0.
  EXPECT_EQ(badge.shown(), std::nullopt);

  monitor.terminate();
  monitor.waitForFinished(3000);
}
