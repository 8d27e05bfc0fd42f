// A new user adds a first account from the real window, by typing and
// clicking only: the welcome, the form (Other IMAP against Dovecot and the
// SMTP peer), the accounts page and the notifications page. Then the list
// file and the desktop's keyring (gnome-keyring on a bus of the test's own,
// read back with secret-tool) hold it and its INBOX is listed without a
// restart.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/smtp_server.h"
#include "platform/keychain.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "model/app_folder.h"
#include "store/mail_store.h"
#include "support/desktop_keyring.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

using namespace quirn;
using quirn::test::findVisible;
using quirn::test::keyringLookup;
using quirn::test::visibleWindow;
using quirn::test::DovecotServer;
using quirn::test::SMTPServer;

// Full stacks, so that the suppressions of Qt's image cache can name its
// frames (a fast unwind stops inside Qt's libraries): the welcome page shows
// the first run's pictures, as in the first-run walk.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0:new_delete_type_mismatch=0"; }

namespace {

const QString kUser = QStringLiteral("first-user");
const QString kPassword = QStringLiteral("first horse battery");

class FirstAccount : public ::testing::Test {
 protected:
  QQuickItem *find(const QString &name) { return findVisible(window_->contentItem(), name); }
  QQuickItem *waitFor(const QString &name) {
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, 60000);
    return item;
  }
  void click(const QString &name) {
    QQuickItem *item = waitFor(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::qWait(30);
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QTest::qWait(30);
  }
  // Clicks into a field, selects what it holds and types over it.
  void type(const QString &name, const QString &text) {
    click(name);
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    for (const QChar ch : text) QTest::keyClick(window_, ch.toLatin1());
    QTest::qWait(20);
  }
  // The window as it looks now, kept beside the other screenshots.
  void shoot(const QString &name) {
    QTest::qWait(100);
    const QString dir = quirn::test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(window_->grabWindow().save(dir + "/setup-" + name + ".png")) << name.toStdString();
  }
  QString textOf(const QString &name) {
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QString();
  }

  QQuickWindow *window_ = nullptr;
};

TEST_F(FirstAccount, AddedFromTheWindowByTypingAndClicking) {
  // Before anything asks for the session bus.
  auto keyring = std::make_unique<test::DesktopKeyring>();
  ASSERT_TRUE(keyring->ok());
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  DovecotServer dovecot;
  SMTPServer::Options so;
  so.users = QJsonObject{{kUser, kPassword}};
  SMTPServer smtp(so);
  ASSERT_TRUE(dovecot.isRunning()) << dovecot.error().toStdString();
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  ASSERT_TRUE(dovecot.addUser(kUser, kPassword));
  ASSERT_TRUE(dovecot.deliver(kUser, "INBOX",
                              "From: Grace <grace@example.org>\r\nTo: " + kUser.toUtf8() +
                                  "@example.org\r\nSubject: Welcome aboard\r\nDate: Thu, 31 Dec 2026 10:00:00 +0000\r\n"
                                  "Message-ID: <welcome@example.org>\r\n\r\nHello.\r\n"));
  // The test servers' CA, trusted as `quirn --ca-file` trusts it.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(dovecot.caCertificates() + smtp.caCertificates());
  QSslConfiguration::setDefaultConfiguration(tls);

  ASSERT_TRUE(AccountStore::shared().accounts().isEmpty());
  auto delegate = std::make_unique<AppDelegate>(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate->launch());
  window_ = delegate->mainWindow()->window();
  ASSERT_NE(window_, nullptr);
  window_->resize(1100, 900);
  window_->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  EXPECT_TRUE(AppState::shared().showOnboarding());

  ASSERT_NE(waitFor("welcomePage"), nullptr);
  shoot("onboarding-welcome");
  click("onboardingPrimary");  // Add Your First Account
  ASSERT_NE(waitFor("addAccountView"), nullptr);
  shoot("form-fresh");
  EXPECT_TRUE(Prefs::shared().onboarded());
  click("providerTile:Other IMAP");
  type("nameField", "Ada Lovelace");
  type("emailField", kUser + "@example.org");
  type("passwordField", kPassword);
  type("usernameField", kUser);
  type("imapHostField", dovecot.host());
  type("imapPortField", QString::number(dovecot.imapsPort()));
  type("smtpHostField", smtp.host());
  type("smtpPortField", QString::number(smtp.plainPort()));
  click("smtpSecurityPicker");
  // The picker's list: SSL/TLS, STARTTLS, None; one step down is STARTTLS.
  QTest::keyClick(window_, Qt::Key_Down);
  QTest::keyClick(window_, Qt::Key_Return);
  QTest::qWait(50);
  shoot("form-other-imap");
  ASSERT_NE(find("addAccountView"), nullptr);
  QObject *form = find("addAccountView")->property("formModel").value<QObject *>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->property("smtpSecurity").toInt(), static_cast<int>(ConnectionSecurity::startTLS));
  EXPECT_TRUE(form->property("canSave").toBool()) << form->property("error").toString().toStdString();
  click("saveButton");  // Add Account

  QQuickItem *heading = waitFor("accountsHeading");
  ASSERT_NE(heading, nullptr) << textOf("formError").toStdString();
  EXPECT_EQ(heading->property("text").toString(), "1 account added");
  shoot("onboarding-accounts");
  click("onboardingPrimary");  // Continue
  ASSERT_NE(waitFor("notificationsPage"), nullptr);
  EXPECT_EQ(textOf("previewName"), "Ada Lovelace");
  shoot("onboarding-notifications");
  click("onboardingPrimary");  // Start Using Quirn
  EXPECT_TRUE(QTest::qWaitFor([] { return !AppState::shared().showOnboarding(); }, 60000));

  ASSERT_EQ(AccountStore::shared().accounts().size(), 1);
  const Account a = AccountStore::shared().accounts().first();
  EXPECT_EQ(a.email, kUser + "@example.org");
  EXPECT_EQ(a.smtp.security, ConnectionSecurity::startTLS);
  EXPECT_EQ(Keychain::read(a.id), kPassword);
  EXPECT_EQ(keyringLookup(a.id), kPassword) << "the desktop's keyring holds the password";
  QFile file(AccountStore::shared().file());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains(a.id.toUtf8()));

  // The new account syncs at once: its INBOX message reaches the store.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !MailStore::shared()
                    .queryIDs(QStringLiteral("SELECT id FROM messages WHERE account=?"), {a.id})
                    .isEmpty();
      },
      90000))
      << dovecot.log().right(2000).toStdString();
  // The password reached the servers and the keyring, never the log.
  flushLog();
  QFile logFile(logFilePath());
  if (logFile.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(logFile.readAll().contains(kPassword.toUtf8()));
  }

  // The real program started afresh on the same folders and keyring, under
  // an X server: no onboarding, the account's mail. The picture is for a
  // person to look at.
  delegate.reset();
  window_ = nullptr;
  const QString caFile = test::freshDir("ca") + "/servers.pem";
  {
    QFile pem(caFile);
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    for (const QSslCertificate &c : dovecot.caCertificates() + smtp.caCertificates()) pem.write(c.toPem());
  }
  const QString shot = quirn::test::binaryDir() + "/tests/ui/screenshots/setup-restarted-with-first-account.png";
  QFile::remove(shot);
  QFile::remove(logFilePath());
  // Started, its first frame awaited in its log, its window grabbed from the
  // X server, then the orderly quit; the script's status is quirn's.
  static const char *kScript = R"SH(
quirn=$1 ca=$2 log=$3 shot=$4
"$quirn" --ca-file "$ca" & pid=$!
i=0
until grep -q "quirn: first frame" "$log" 2>/dev/null; do
  i=$((i+1)); [ $i -gt 1200 ] && { kill -TERM $pid; wait $pid; exit 90; }
  sleep 0.1
done
sleep 4
id=$(xdotool search --name '^Quirn$' | head -n 1)
[ -n "$id" ] && import -window "$id" "$shot"
kill -TERM $pid
wait $pid
)SH";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QUIRN_KEYCHAIN_BACKEND");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_QUICK_BACKEND", "software");
  env.insert("QT_XCB_GL_INTEGRATION", "none");
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":suppressions=" + test::sourceDir() +
                                 "/tests/ui/list/x11_asan.supp");
  QProcess run;
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start("xvfb-run", {"-a", "-s", "-screen 0 1400x900x24 -nolisten tcp", "sh", "-c", kScript, "sh",
                         test::binaryDir() + "/src/app/quirn", caFile, logFilePath(), shot});
  ASSERT_TRUE(run.waitForStarted(60000));
  ASSERT_TRUE(run.waitForFinished(600000)) << "the restarted program did not end";
  EXPECT_EQ(run.exitCode(), 0) << "the restarted program failed (its output is above)";
  const QImage picture(shot);
  ASSERT_FALSE(picture.isNull()) << "no window was grabbed";
  QSet<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 12) << "the window looks blank";
  QFile restartedLog(logFilePath());
  ASSERT_TRUE(restartedLog.open(QIODevice::ReadOnly));
  EXPECT_FALSE(restartedLog.readAll().contains(kPassword.toUtf8()));
  if (HasFailure()) std::cerr << dovecot.log().right(3000).toStdString();
}

}  // namespace
