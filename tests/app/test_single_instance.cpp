// One quirn per session: a second copy hands its mailto: link to the first
// over the session bus and exits without opening a store of its own.
#include "platform/single_instance.h"
#include "bench/store_fixture/fixture_gen.h"
#include "model/account.h"
#include "peers/private_bus.h"
#include "support/test_env.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace quirn;

namespace {

QProcessEnvironment quirnEnv(const QString &bus, const QString &root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  return env;
}

// One enabled account, so a mailto: link makes a compose request rather than
// asking for an account first. Its servers are a closed loopback port.
void writeAccount(const QString &root) {
  QDir().mkpath(root + "/data/Quirn");
  QFile f(root + "/data/Quirn/accounts.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  Account a;
  a.id = "acc1";
  a.email = "me@example.org";
  a.displayName = "Me";
  a.username = "me";
  a.imap = ServerConfig{"127.0.0.1", 9, ConnectionSecurity::tls};
  a.smtp = ServerConfig{"127.0.0.1", 9, ConnectionSecurity::tls};
  a.colorHex = "#2B6EF2";
  f.write(AccountFile::encode({a}));
}

QString readLog(const QString &root) {
  QFile f(root + "/data/Quirn/quirn.log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(SingleInstance, ASecondCopyHandsItsLinkToTheFirstAndExits) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection watcher = bus.connect("watcher");
  const QString first = test::freshDir("first"), second = test::freshDir("second");
  writeAccount(first);

  QProcess a;
  a.setProcessEnvironment(quirnEnv(bus.address(), first));
  a.setProcessChannelMode(QProcess::ForwardedChannels);
  a.start(QUIRN_BINARY, {});
  ASSERT_TRUE(a.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.interface()->isServiceRegistered(SingleInstance::kService).value(); },
                      60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLog(first).contains("main window shown"); }, 60000));

  QProcess b;
  b.setProcessEnvironment(quirnEnv(bus.address(), second));
  b.setProcessChannelMode(QProcess::ForwardedChannels);
  QElapsedTimer handOver;
  handOver.start();
  b.start(QUIRN_BINARY, {"--", "mailto:a@example.org?subject=Quarterly%20figures"});
  ASSERT_TRUE(b.waitForFinished(120000));
  std::printf("second copy exited after %lld ms\n", static_cast<long long>(handOver.elapsed()));
  EXPECT_EQ(b.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(b.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(second + "/data/Quirn/mail.sqlite")) << "the second copy opened a store";

  EXPECT_TRUE(QTest::qWaitFor([&] { return readLog(first).contains("compose window opened (1 to, 0 cc, 0 bcc)"); }, 60000))
      << readLog(first).toStdString();
  // The link's address and subject are the user's mail, not the log's.
  EXPECT_FALSE(readLog(first).contains("a@example.org"));
  // A subject no temporary folder name in the log can hold by chance.
  EXPECT_FALSE(readLog(first).contains("Quarterly"));
  EXPECT_FALSE(readLog(first).contains("send")) << "a link only opens a compose window";

  // Still one owner of the name.
  EXPECT_EQ(a.state(), QProcess::Running);
  a.terminate();
  ASSERT_TRUE(a.waitForFinished(30000));
  EXPECT_EQ(a.exitCode(), 0);
  EXPECT_TRUE(readLog(first).contains("pending moves flushed"));
}

// The first copy takes seconds to open a large store and answer; a second
// one started meanwhile waits for it instead of running as a second program
// on the same database.
TEST(SingleInstance, ASecondCopyDuringASlowFirstStartWaitsForTheFirst) {
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  const QString root = test::freshDir("slow-start");
  fixture::Options options;
  options.messages = 100000;
  options.accounts = 2;
  const fixture::Result fixture = fixture::generate(root + "/data/Quirn", options);
  ASSERT_TRUE(fixture.ok);
  std::printf("fixture of %d messages stored in %.1f s\n", options.messages, fixture.seconds);

  const auto storesOpened = [&] { return readLog(root).count("store ready"); };
  QProcess a, b;
  for (QProcess *p : {&a, &b}) {
    p->setProcessEnvironment(quirnEnv(bus.address(), root));
    p->setProcessChannelMode(QProcess::ForwardedChannels);
  }
  a.start(QUIRN_BINARY, {});
  ASSERT_TRUE(a.waitForStarted());
  QTest::qWait(50);
  b.start(QUIRN_BINARY, {"--", "mailto:a@example.org?subject=Hi"});
  ASSERT_TRUE(b.waitForStarted());

  // Whichever took the name first runs; the other hands over and exits. Two
  // opened stores mean two programs on one database.
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning ||
                                   storesOpened() > 1; },
                      180000));
  EXPECT_EQ(storesOpened(), 1) << readLog(root).toStdString();
  QProcess &gone = a.state() == QProcess::NotRunning ? a : b;
  QProcess &running = &gone == &a ? b : a;
  ASSERT_EQ(gone.state(), QProcess::NotRunning) << "both copies are running";
  EXPECT_EQ(gone.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(gone.exitCode(), 0);
  EXPECT_EQ(running.state(), QProcess::Running);

  // The link reaches the copy that runs, once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readLog(root).contains("compose window opened (1 to, 0 cc, 0 bcc)"); }, 120000))
      << readLog(root).toStdString();
  EXPECT_EQ(readLog(root).count("compose window opened"), 1);
  EXPECT_EQ(storesOpened(), 1);

  running.terminate();
  ASSERT_TRUE(running.waitForFinished(60000));
  EXPECT_EQ(running.exitCode(), 0);
}

// Without a session bus the copies cannot see each other there: the data
// folder's lock keeps a second one off the database while the first runs,
// and frees the folder however the first ends (a killed one leaves its lock
// file behind, which the next copy takes over).
TEST(SingleInstance, WithoutABusTheDataFolderKeepsASecondCopyOut) {
  struct Row {
    const char *name;
    bool killed;
  };
  const QList<Row> rows = {{"the first quits", false}, {"the first is killed", true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const QString root = test::freshDir(QString("no-bus-") + (r.killed ? "killed" : "quit"));
    writeAccount(root);
    const auto start = [&](QProcess &p) {
      p.setProcessEnvironment(quirnEnv("disabled:", root));
      p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
      p.start(QUIRN_BINARY, {});
      return p.waitForStarted();
    };
    const auto storesOpened = [&] { return readLog(root).count("store ready"); };
    QProcess a;
    ASSERT_TRUE(start(a));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readLog(root).contains("main window shown"); }, 60000));

    QProcess b;
    ASSERT_TRUE(start(b));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(b.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(b.exitCode(), 1);
    const QString said = QString::fromUtf8(b.readAllStandardError());
    EXPECT_TRUE(said.contains("Quirn is already running.\n")) << said.toStdString();
    EXPECT_EQ(storesOpened(), 1) << readLog(root).toStdString();
    EXPECT_EQ(a.state(), QProcess::Running);

    // Once the first has ended, the folder is free again.
    if (r.killed)
      a.kill();
    else
      a.terminate();
    ASSERT_TRUE(a.waitForFinished(60000));
    QProcess c;
    ASSERT_TRUE(start(c));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storesOpened() == 2 || c.state() != QProcess::Running; }, 60000))
        << readLog(root).toStdString();
    EXPECT_EQ(storesOpened(), 2) << readLog(root).toStdString();
    c.terminate();
    ASSERT_TRUE(c.waitForFinished(60000));
    EXPECT_EQ(c.exitCode(), 0);
  }
}

}  // namespace
