// Restoring from the backup starts Quirn again: afterwards exactly one quirn
// runs, a new process that owns the application's bus name, with the
// backup's settings in its settings file.
#include "integration/property_list.h"
#include "peers/private_bus.h"
#include "platform/single_instance.h"
#include "support/test_env.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace quirn;

namespace {

QString readLog(const QString &root) {
  QFile f(root + "/data/Quirn/quirn.log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

// quirn processes whose data folder is this test's, by their environment.
int quirnsOf(const QString &root) {
  int n = 0;
  for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool numeric = false;
    entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile exe("/proc/" + entry + "/cmdline"), env("/proc/" + entry + "/environ");
    if (!exe.open(QIODevice::ReadOnly) || !env.open(QIODevice::ReadOnly)) continue;
    const QByteArray cmd = exe.readAll();
    if (!cmd.split('\0').value(0).endsWith("/quirn")) continue;
    if (env.readAll().contains(("XDG_DATA_HOME=" + root + "/data").toUtf8() + '\0')) ++n;
  }
  return n;
}

} // namespace

TEST(RestoreRelaunch, AfterARestoreExactlyOneNewQuirnOwnsTheNameWithTheBackupsSettings) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection watcher = bus.connect("watcher");
  const QString root = test::freshDir("restore-relaunch");
  const QString shared = root + "/shared";
  ASSERT_TRUE(QDir().mkpath(shared + "/Quirn") && QDir().mkpath(root + "/config/Quirn"));
  {
    QSettings conf(root + "/config/Quirn/Quirn.conf", QSettings::IniFormat);
    conf.setValue("backupFolder", shared);
    conf.setValue("liveSync", false);  // only the restore takes the file in
  }
  const QVariantMap backup{{"prefs", QVariantMap{{"accentHex", "#16A06B"}, {"smartInbox", false}}},
                           {"labels", QVariantList{QVariantMap{{"name", "Restored"}, {"color", "#111111"}}}},
                           {"date", QVariant::fromValue(PropertyListDate{800000000.5})},
                           {"mac", "there"},
                           {"machine", "elsewhere"}};
  QFile file(shared + "/Quirn/Quirn Backup.plist");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(*PropertyList::writeBinary(backup));
  file.close();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::ForwardedChannels);
  first.start(QUIRN_BINARY, {"--restore-after-ms", "2000"});
  ASSERT_TRUE(first.waitForStarted());
  const qint64 firstPid = first.processId();
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLog(root).contains("main window shown"); }, 60000));

  ASSERT_TRUE(first.waitForFinished(90000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  // The new copy takes the name and shows its window.
  qint64 newPid = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto pid = watcher.interface()->servicePid(SingleInstance::kService);
        if (!pid.isValid()) return false;
        newPid = pid.value();
        return newPid != firstPid && readLog(root).count("main window shown") == 2;
      },
      90000));
  EXPECT_TRUE(alive(newPid));
  EXPECT_EQ(quirnsOf(root), 1);

  QSettings conf(root + "/config/Quirn/Quirn.conf", QSettings::IniFormat);
  EXPECT_EQ(conf.value("accentHex").toString(), "#16A06B");
  EXPECT_EQ(conf.value("smartInbox").toString(), "false");
  EXPECT_EQ(conf.value("onboarded").toString(), "true");
  EXPECT_EQ(conf.value("cloudApplied").toString().toDouble(), 800000000.5);

  ::kill(pid_t(newPid), SIGTERM);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive(newPid); }, 60000));
}
