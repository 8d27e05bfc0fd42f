// A real desktop keyring (gnome-keyring's Secret Service on a bus of this
// test's own, without service activation) stopped, locked, and then started
// unlocked: until it is usable the account's credential fails with its own
// error, not as a refused sign-in, and the watcher says when it is back.
#include "accounts/account_store.h"
#include "platform/keychain.h"
#include "platform/keychain_watcher.h"
#include "protocols/mail_net_error.h"
#include "support/fake_oauth.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace quirn;

namespace {

// The session bus of this program, started before anything in it asks for
// one. Its configuration names no service folders, so nothing on it is
// started on demand: a stopped keyring stays stopped.
class TestBus {
 public:
  TestBus() {
    const QString dir = quirn::test::freshDir("keyring-bus");
    QFile conf(dir + "/bus.conf");
    if (!conf.open(QIODevice::WriteOnly)) return;
    conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" + dir.toUtf8() + "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    conf.close();
    daemon_.start("dbus-daemon", {"--config-file=" + dir + "/bus.conf", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(10000)) return;
    for (int i = 0; i < 100 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (!address_.isEmpty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
  }
  ~TestBus() {
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  const QString &address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

// gnome-keyring-daemon on the test bus, with its keyrings in a folder that
// outlives each run of it.
class Keyring {
 public:
  explicit Keyring(QString home) : home_(std::move(home)) {
    for (const char *d : {"data", "run"}) QDir().mkpath(home_ + "/" + d);
    QFile::setPermissions(home_ + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~Keyring() { stop(); }

  // Unlocked with the login password, or locked (no password given).
  bool start(bool unlock) {
    stop();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_);
    env.insert("XDG_DATA_HOME", home_ + "/data");
    env.insert("XDG_RUNTIME_DIR", home_ + "/run");
    proc_ = std::make_unique<QProcess>();
    proc_->setProcessEnvironment(env);
    proc_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--foreground", "--components=secrets"};
    if (unlock) args << "--unlock";
    proc_->start("gnome-keyring-daemon", args);
    if (!proc_->waitForStarted(10000)) return false;
    if (unlock) {
      proc_->write("test-login");
      proc_->waitForBytesWritten(10000);
    }
    proc_->closeWriteChannel();
    return quirn::test::awaitCondition([] {
      return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value();
    });
  }
  void stop() {
    if (!proc_) return;
    proc_->terminate();
    if (!proc_->waitForFinished(10000)) proc_->kill();
    proc_->waitForFinished(5000);
    proc_.reset();
    quirn::test::awaitCondition([] {
      return !QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value();
    });
  }

 private:
  QString home_;
  std::unique_ptr<QProcess> proc_;
};

struct Outcome {
  std::optional<QString> secret;
  std::optional<MailNetError> error;
};

Outcome credential(AccountStore &store, const Account &a) {
  QFuture<QString> f = store.credential(a);
  EXPECT_TRUE(quirn::test::await(f));
  try {
    return {f.result(), std::nullopt};
  } catch (const MailNetError &e) {
    return {std::nullopt, e};
  }
}

Account passwordAccount(const QString &id) {
  Account a;
  a.id = id;
  a.email = id + "@example.org";
  a.username = id;
  return a;
}

TEST(KeyringAvailability, StoppedLockedThenStartedUnlocked) {
  TestBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  Keychain::setBackend(makeSecretServiceKeychainBackend());
  Keyring keyring(quirn::test::freshDir("keyring-home"));

  // The password was saved while the keyring was open.
  ASSERT_TRUE(keyring.start(true));
  Keychain::save("pw-1", "acct-1");
  ASSERT_EQ(Keychain::read("acct-1"), QString("pw-1"));
  keyring.stop();

  AccountStore store(quirn::test::freshDir("keyring-list") + "/accounts.json");
  const Account account = passwordAccount("acct-1");
  KeychainWatcher watcher(QDBusConnection::sessionBus());
  int back = 0;
  QObject::connect(&watcher, &KeychainWatcher::becameAvailable, [&] { ++back; });

  struct Row {
    const char *name;
    std::function<bool()> prepare;
  };
  const Row unusable[] = {
      {"stopped", [] { return true; }},
      {"running but locked", [&] { return keyring.start(false); }},
  };
  for (const Row &r : unusable) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.prepare());
    const Outcome o = credential(store, account);
    ASSERT_TRUE(o.error.has_value()) << "got a secret from an unusable keyring";
    EXPECT_EQ(o.error->kind(), MailNetError::Kind::keychain) << "not a refused sign-in";
    EXPECT_EQ(o.error->errorDescription(), "The keyring is locked or not running");
    EXPECT_FALSE(watcher.available());
  }
  EXPECT_EQ(back, 0);

  ASSERT_TRUE(keyring.start(true));
  EXPECT_TRUE(quirn::test::awaitCondition([&] { return back == 1; })) << "the watcher never said it is back";
  EXPECT_TRUE(watcher.available());
  const Outcome o = credential(store, account);
  EXPECT_EQ(o.secret, QString("pw-1"));
  EXPECT_FALSE(o.error.has_value()) << o.error->errorDescription().toStdString();

  // Open and simply without the item: that is the account's own problem.
  const Outcome missing = credential(store, passwordAccount("acct-2"));
  ASSERT_TRUE(missing.error.has_value());
  EXPECT_EQ(missing.error->kind(), MailNetError::Kind::auth);
  EXPECT_EQ(missing.error->errorDescription(),
            "No password saved for acct-2@example.org. Add it in Settings › Accounts.");
  keyring.stop();
}

}  // namespace
