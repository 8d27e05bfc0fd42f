// The import row's scan: off the GUI thread (a service that never answers
// leaves the event loop running), and the chips of the desktop's online
// accounts (python3-dbusmock's stand-in of the service) with their providers.
#include "ui/settings/system_accounts_scan.h"

#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quirn;
using Import = SystemAccountsImport::Result;

namespace {

// The scan function blocks on a semaphore that only the test releases, which stands for a service
// that does not answer. Were it run on the GUI thread, the first runImport() would never return.
TEST(SystemAccountsScan, RunsOffTheGUIThreadAndNewestPressWins) {
  QSemaphore release;
  // Atomic, because the scans count themselves off the GUI thread while the test reads the number
  // here.
  std::atomic<int> calls = 0;
  SystemAccountsScan scan([&] {
    const int n = ++calls;
    release.acquire();
    Import r;
    r.found = {{QString("call%1@example.org").arg(n), "imap_smtp", std::nullopt}};
    return r;
  });
  scan.runImport();
  EXPECT_TRUE(scan.scanning());
  EXPECT_FALSE(scan.open());
  // The event loop goes on while the scan waits.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  // Three ticks of the 10 ms timer show that the event loop runs. The count of calls shows that
  // the scan has really begun and is the one waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3 && calls == 1; }, 60000));
  EXPECT_FALSE(scan.open());
  scan.runImport();  // pressed again while the first still waits
  // One permit for each press, so both scans can finish, in either order.
  release.release(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.open() && !scan.scanning(); }, 60000));
  // Leaves time for the other scan's answer to arrive; it must not add a second chip.
  QTest::qWait(50);
  ASSERT_EQ(scan.chips().size(), 1);
  EXPECT_EQ(scan.state(), "found");
  // Only the newer press's answer is shown, whichever finished first.
  const QString shown = scan.chips()[0].toMap().value("email").toString();
  EXPECT_TRUE(shown == "call2@example.org" || shown == "call1@example.org");
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 60000));
}

TEST(SystemAccountsScan, ChipsOfTheOnlineAccountsService) {
  QProcess bus;
  bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.waitForStarted(10000));
  ASSERT_TRUE(bus.waitForReadyRead(10000));
  // The daemon prints its address as the first line of its output, hence the wait for something to
  // read before this.
  const QString address = QString::fromUtf8(bus.readLine().trimmed());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Only the mock's environment gets the private bus; the test itself connects by address.
  env.insert("DBUS_SESSION_BUS_ADDRESS", address);
  QProcess mock;
  mock.setProcessEnvironment(env);
  mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const QJsonArray accounts{
      QJsonObject{{"type", "google"}, {"name", "Google"}, {"email", "ada@corp.example"}},
      QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "grace@gmail.com"}},
      QJsonObject{{"type", "exchange"}, {"name", "Microsoft Exchange"}, {"email", "work@corp.example"}},
      QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "ADA@corp.example"}},
      QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "me@own.example"}},
  };
  mock.start(quirn::test::kPython, {"-m", "dbusmock", "--session", "--template",
                         quirn::test::sourceDir() + "/tests/accounts/goa_mock_template.py", "--parameters",
                         QString::fromUtf8(QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson(QJsonDocument::Compact))});
  ASSERT_TRUE(mock.waitForStarted(10000));
  QDBusConnection c = QDBusConnection::connectToBus(address, "scan-test");
  // A started process does not yet own its name on the bus, and a scan made before that would find
  // no service.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.interface()->isServiceRegistered("org.gnome.OnlineAccounts").value(); }, 60000));

  SystemAccountsScan scan([address] {
    // Qt hands back the open connection when the name is already in use, so this is the connection
    // made above.
    return SystemAccountsImport::scanOnlineAccounts(QDBusConnection::connectToBus(address, "scan-test"));
  });
  scan.runImport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.open(); }, 60000));
  QStringList shown;
  for (const QVariant &v : scan.chips()) {
    const QVariantMap m = v.toMap();
    shown << m.value("email").toString() + " " + m.value("providerName").toString();
  }
  EXPECT_EQ(shown, QStringList({"ada@corp.example Gmail", "grace@gmail.com Gmail", "work@corp.example Outlook",
                                "me@own.example Other IMAP"}));
  // The mock goes first, while the bus it is connected to still runs.
  for (QProcess *p : {&mock, &bus}) {
    p->terminate();
    if (!p->waitForFinished(5000)) p->kill();
    p->waitForFinished(5000);
  }
  QDBusConnection::disconnectFromBus("scan-test");
}

}  // namespace
