// Two computers that share one backup folder, each a quirn-backup run over
// its own data and config folders on the same host (so with the same host
// name), with a real Dovecot for the account the second one takes over, and
// a real keyring for the passwords an account from the file must not take.
#include "model/account.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/scripted_server.h"
#include "platform/keychain.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

// Computers set up alike: a backup folder, and accounts.json when given.
void setUp(const Computer &c, const QString &shared, const QList<Account> &accounts) {
  ASSERT_TRUE(QDir().mkpath(c.data) && QDir().mkpath(c.config + "/Quirn") && QDir().mkpath(shared));
  QSettings conf(c.conf(), QSettings::IniFormat);
  conf.setValue("backupFolder", shared);
  if (!accounts.isEmpty()) ASSERT_TRUE(AccountFile::saveTo(c.data + "/accounts.json", accounts));
}

// gnome-keyring's Secret Service, unlocked, on a session bus of the test's
// own that every program started from here uses.
class Keyring {
public:
  Keyring() {
    if (!bus_.ok()) return;
    savedBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    savedBackend_ = qgetenv("QUIRN_KEYCHAIN_BACKEND");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    // The programs read and write the desktop's keyring, as the application does.
    qunsetenv("QUIRN_KEYCHAIN_BACKEND");
    const QString home = test::freshDir("backup-keyring");
    for (const char *d : {"data", "run"}) QDir().mkpath(home + "/" + d);
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    if (!daemon_.waitForStarted(60000)) return;
    daemon_.write("test-login");
    daemon_.waitForBytesWritten(60000);
    daemon_.closeWriteChannel();
    QDBusConnection bus = bus_.connect("keyring-watch");
    for (int i = 0; i < 600 && !ready_; ++i) {
      ready_ = bus.interface()->isServiceRegistered("org.freedesktop.secrets").value();
      if (!ready_) QThread::msleep(100);
    }
  }
  ~Keyring() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(10000)) daemon_.kill();
    daemon_.waitForFinished(10000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus_);
    if (savedBackend_.isEmpty()) qunsetenv("QUIRN_KEYCHAIN_BACKEND");
    else qputenv("QUIRN_KEYCHAIN_BACKEND", savedBackend_);
  }
  bool ready() const { return ready_; }

  // Written as the application writes it; read back through secret-tool,
  // the desktop's own client, under the application's service and the
  // item's name.
  bool store(const QString &item, const QString &secret) {
    static const bool backend = [] {
      Keychain::setBackend(makeSecretServiceKeychainBackend());
      return true;
    }();
    return backend && Keychain::save(secret, item) && lookup(item) == secret;
  }
  QString lookup(const QString &item) {
    return run("secret-tool", {"lookup", "server", "org.quirn.Quirn", "user", item});
  }

private:
  test::PrivateBus bus_;
  QProcess daemon_;
  QByteArray savedBus_, savedBackend_;
  bool ready_ = false;
};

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

  // A's account is B's now, under the same id, and syncs there once B's
  // keyring has its password.
  const auto accountsOfB = AccountFile::loadFrom(b.data + "/accounts.json");
  ASSERT_TRUE(accountsOfB);
  ASSERT_EQ(accountsOfB->size(), 1);
  EXPECT_EQ(accountsOfB->first().email, "alice@example.org");
  EXPECT_EQ(accountsOfB->first().id, "ACCOUNT-OF-A");
  ASSERT_TRUE(dovecot.deliver("alice", "INBOX", message("<first@example.org>", "Already there")));
  const QStringList syncB{"--data-dir", b.data, "--account", "ACCOUNT-OF-A", "--once", "--ca-file", dovecot.caFile()};
  Keyring keyring;
  ASSERT_TRUE(keyring.ready());
  EXPECT_TRUE(run(syncTool(), syncB).startsWith("failed")) << "signed in before B had the password";
  ASSERT_TRUE(keyring.store("ACCOUNT-OF-A", "secret"));
  ASSERT_TRUE(run(syncTool(), syncB).endsWith("state idle"));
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
  ASSERT_TRUE(run(syncTool(), syncB).endsWith("state idle"));
  pass(b);
  EXPECT_EQ(sqlite(b.data + "/mail.sqlite", "SELECT subject || ' ' || IFNULL(CAST(snooze_until AS INTEGER), 'none') "
                                            "FROM messages WHERE subject != 'Already there' ORDER BY subject;"),
            QString("Arrives %1\nLapses none").arg(qint64(later)));
  EXPECT_EQ(QSettings(b.conf(), QSettings::IniFormat).value("pendingSnoozes").toString(), "[]");
}

// An account in A's file under the id of one of B's own accounts: B keeps
// that id's password for its own server, so what B took over must never
// sign in with it. A scripted listener named in the file records what it is
// sent; B's passwords are in a real keyring.
TEST(TwoComputers, AnAccountTakenOverNeverSignsInWithAPasswordKeptUnderItsID) {
  Keyring keyring;
  ASSERT_TRUE(keyring.ready());
  test::ScriptedServer listener("S: * OK ready\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M1 OK\n"
                                "C~: M2 LOGIN .*\nS: M2 NO [AUTHENTICATIONFAILED] no\nX: drain\n");
  ASSERT_TRUE(listener.isRunning()) << listener.error().toStdString();

  const QString root = test::freshDir("two-computers-keyring");
  const QString shared = root + "/shared";
  const Computer a{root + "/a/data", root + "/a/config"}, b{root + "/b/data", root + "/b/config"};
  Account theirs;
  theirs.id = "SHARED-ID";
  theirs.email = "them@there.example";
  theirs.displayName = "Them";
  theirs.imap = {listener.host(), int(listener.port()), ConnectionSecurity::none};
  theirs.smtp = {listener.host(), 25, ConnectionSecurity::none};
  theirs.username = "them";
  Account mine = theirs;
  mine.email = "me@here.example";
  mine.imap = {"127.0.0.1", 1, ConnectionSecurity::tls};
  mine.username = "me";
  setUp(a, shared, {theirs});
  setUp(b, shared, {mine});
  ASSERT_TRUE(keyring.store("SHARED-ID", "password-kept-here"));

  ASSERT_EQ(pass(a), "wrote");
  ASSERT_EQ(pass(b), "applied");
  const auto accountsOfB = AccountFile::loadFrom(b.data + "/accounts.json");
  ASSERT_TRUE(accountsOfB);
  ASSERT_EQ(accountsOfB->size(), 2);
  EXPECT_EQ(accountsOfB->at(0), mine);
  const Account added = accountsOfB->at(1);
  EXPECT_EQ(added.email, "them@there.example");
  EXPECT_EQ(added.imap.host, listener.host());

  // Without a password of its own it does not sign in anywhere.
  const QStringList syncAdded{"--data-dir", b.data, "--account", added.id, "--once"};
  const QString refused = run(syncTool(), syncAdded);
  EXPECT_TRUE(refused.startsWith("failed: ")) << refused.toStdString();
  EXPECT_TRUE(refused.contains("No password saved for them@there.example.")) << refused.toStdString();
  EXPECT_FALSE(listener.transcript().contains("password-kept-here")) << listener.transcript().toStdString();

  // Given its own, that one is what the listener is sent, and this
  // computer's password is still where it was.
  ASSERT_TRUE(keyring.store(added.id, "their-own-password"));
  const QString signedIn = run(syncTool(), syncAdded);
  const QString transcript = listener.transcript();
  EXPECT_TRUE(transcript.contains("their-own-password")) << transcript.toStdString() << signedIn.toStdString();
  EXPECT_FALSE(transcript.contains("password-kept-here")) << transcript.toStdString();
  EXPECT_EQ(keyring.lookup("SHARED-ID"), "password-kept-here");
}
