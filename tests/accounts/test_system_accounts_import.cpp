/*
 * Checks the import of mail accounts the system already knows, from an SQLite accounts database
 * and from the online-accounts service on D-Bus. Both scans give a status and a list of addresses
 * with a type and an optional name; a separate function maps address and type to a provider. The
 * database tests write their files first and scan them by path. The bus tests start a private
 * daemon, then where needed a mock service on it, and scan over a connection to that bus, so the
 * user's own session stays out of it.
 */
#include "accounts/system_accounts_import.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>

using namespace quirn;
namespace Import = quirn::SystemAccountsImport;
using Found = Import::Found;

namespace {

// Builds a database of the system's accounts format from a fixture's SQL.
QString makeDatabase(const QString &path, const QString &fixture) {
  // The result is the path on success and a null string if the fixture can't be read or its SQL
  // fails, so callers need a single check.
  QFile sql(quirn::test::sourceDir() + "/tests/fixtures/accounts/" + fixture);
  if (!sql.open(QIODevice::ReadOnly)) return {};
  sqlite3 *db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  // The code is kept until after the close, so a failing fixture releases its handle too.
  const int rc = sqlite3_exec(db, sql.readAll().constData(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK ? path : QString();
}

} // namespace

TEST(SystemAccountsImport, ScanOfTheAccountsDatabase) {
  // A folder whose name would end or extend an SQLite URI if not escaped.
  const QString dir = quirn::test::freshDir("Library?mode=rwc#Accounts %41");
  // Put raw into a URI, "?" would begin the query, "#" would begin a fragment and "%41" would be
  // read as the letter A, so the scan would look for another file.
  const QString db = makeDatabase(dir + "/Accounts4.sqlite", "system-accounts-mixed.sql");
  ASSERT_FALSE(db.isEmpty());
  // Taken before the scan as the reference for the comparison below. The lambda's file closes on
  // return, so no handle of the test is open during the scan.
  const QByteArray before = [&] {
    QFile f(db);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();

  const Import::Result r = Import::scan(db);
  ASSERT_EQ(r.status, Import::Result::Status::found);
  // Order counts, as lists compare element by element. Addresses keep their capitals, and an
  // account without a type stays in the list.
  const QList<Found> expected{
      {"Ada@Gmail.com", "com.apple.account.Google", QString("Personal")},
      {"grace@example.org", "com.apple.account.IMAP", std::nullopt},
      {"orphan@example.net", "", QString("No type row")},
      {"me@icloud.com", "com.apple.account.AppleAccount", QString("iCloud")},
      {"work@contoso.example", "com.apple.account.Exchange", QString("Work")},
      {"untyped@example.com", "", QString("Without a type")},
  };
  EXPECT_EQ(r.found, expected);

  QFile f(db);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before) << "only ever read";
  // SQLite can leave files ending in -journal, -wal or -shm beside a database, so the folder must
  // still hold just the one.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"Accounts4.sqlite"}) << "no journal or lock files";
}

TEST(SystemAccountsImport, UnreadableDatabasesNeedPermission) {
  const QString dir = quirn::test::freshDir("import-bad");
  QFile junk(dir + "/junk.sqlite");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not an SQLite database, just some bytes that are long enough");
  // Writes out the buffered bytes. Without it the scan could meet an empty file, which SQLite
  // accepts as an empty database, and the junk case would go untested.
  junk.close();
  const QString otherSchema = dir + "/other.sqlite";
  sqlite3 *db = nullptr;
  sqlite3_open(QFile::encodeName(otherSchema).constData(), &db);
  // A valid database with an unrelated table, so this case fails on its content and not on its
  // format.
  sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  // Four causes share one status: no file, a folder in place of a file, bytes that are no
  // database, and a database without the accounts tables.
  for (const QString &path : {dir + "/missing.sqlite", dir, dir + "/junk.sqlite", otherSchema}) {
    EXPECT_EQ(Import::scan(path).status, Import::Result::Status::needsPermission) << path.toStdString();
  }
}

TEST(SystemAccountsImport, KindForType) {
  struct Case {
    const char *address;
    const char *type;
    ProviderKind expected;
  } cases[] = {
      {"x@example.org", "com.apple.account.Google", ProviderKind::gmail},
      {"x@example.org", "YAHOO", ProviderKind::yahoo},
      {"x@example.org", "com.apple.account.aol", ProviderKind::aol},
      {"x@example.org", "com.apple.account.Exchange", ProviderKind::outlook},
      {"x@example.org", "windows_live_hotmail", ProviderKind::outlook},
      {"x@example.org", "com.apple.account.AppleAccount", ProviderKind::icloud},
      {"x@example.org", "MobileMe", ProviderKind::icloud},
      {"x@proton.me", "imap_smtp", ProviderKind::other},
      {"x@outlook.com", "ms365", ProviderKind::outlook},
      {"x@example.org", "ms_graph", ProviderKind::outlook},
      {"x@example.org", "windows_live", ProviderKind::outlook},
      {"x@fastmail.com", "", ProviderKind::fastmail},
  };
  for (const auto &c : cases) EXPECT_EQ(Import::kindForType(c.address, c.type), c.expected) << c.type;
}

// A private session bus with a mock of the desktop's online-accounts service.
class OnlineAccountsBus : public ::testing::Test {
protected:
  void SetUp() override {
    // Forwards only the error output; standard output must stay readable here, as the bus address
    // arrives through it.
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon remains the direct child that TearDown can end; descriptor 1 is the
    // standard output read below.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(10000));
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    address = QString::fromUtf8(bus.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
  }
  void TearDown() override {
    // The mock goes first because it is a client of the bus. A process that isn't running, such as
    // the mock in a test without one, is skipped.
    for (QProcess *p : {&mock, &bus}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    // Qt keeps connections by name for the whole process. Without this, the next test would get
    // the old connection back instead of one to its new bus.
    QDBusConnection::disconnectFromBus("import-test");
  }
  QDBusConnection connection() { return QDBusConnection::connectToBus(address, "import-test"); }

  void startMock(const QJsonArray &accounts) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the mock's --session option mean the private bus and not the user's.
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    mock.setProcessEnvironment(env);
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start(quirn::test::kPython,
               {"-m", "dbusmock", "--session", "--template",
                quirn::test::sourceDir() + "/tests/accounts/goa_mock_template.py", "--parameters",
                QString::fromUtf8(QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson(QJsonDocument::Compact))});
    ASSERT_TRUE(mock.waitForStarted(10000));
    QDBusConnection c = connection();
    QDeadlineTimer safety(30000);
    // A started process has not yet claimed its name on the bus, so this polls every 20 ms for up
    // to 30 s. The check after the loop tells success from a timeout.
    while (!c.interface()->isServiceRegistered("org.gnome.OnlineAccounts") && !safety.hasExpired())
      QThread::msleep(20);
    ASSERT_TRUE(c.interface()->isServiceRegistered("org.gnome.OnlineAccounts"));
  }

  QProcess bus, mock;
  // Empty until SetUp has read it from the daemon; connection() and startMock() depend on it.
  QString address;
};

TEST_F(OnlineAccountsBus, NothingFoundWhereTheServiceDoesNotRun) {
  const Import::Result r = Import::scanOnlineAccounts(connection());
  EXPECT_EQ(r.status, Import::Result::Status::found);
  EXPECT_TRUE(r.found.isEmpty());
  // A name that was never connected gives a QDBusConnection that isn't open, and the scan has to
  // answer with an empty list.
  EXPECT_TRUE(Import::scanOnlineAccounts(QDBusConnection("not-connected")).found.isEmpty());
}

TEST_F(OnlineAccountsBus, MailAccountsOfTheOnlineAccountsService) {
  startMock(QJsonArray{
      QJsonObject{{"type", "google"}, {"name", "Google"}, {"email", "ada@gmail.com"}},
      QJsonObject{{"type", "ms365"}, {"name", "Microsoft 365"}, {"email", "ADA@gmail.com"}},
      QJsonObject{{"type", "owncloud"}, {"name", "Nextcloud"}, {"email", "files@example.org"}, {"mail", false}},
      QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", " grace@example.org "}},
      QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "off@example.org"}, {"disabled", true}},
      QJsonObject{{"type", "ms365"}, {"name", "Microsoft 365"}, {"email", "work@outlook.com"}},
  });
  const Import::Result r = Import::scanOnlineAccounts(connection());
  ASSERT_EQ(r.status, Import::Result::Status::found);
  const QList<Found> expected{
      {"ada@gmail.com", "google", QString("Google")},
      {"grace@example.org", "imap_smtp", QString("IMAP and SMTP")},
      {"work@outlook.com", "ms365", QString("Microsoft 365")},
  };
  EXPECT_EQ(r.found, expected);
  EXPECT_EQ(Import::kindForType(r.found.at(2).email, r.found.at(2).kind), ProviderKind::outlook);
}
