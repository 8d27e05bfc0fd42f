// The Accounts tab of the running program against a real Dovecot and a real
// desktop keyring (gnome-keyring on a bus of this test's own): switching an
// account off ends its IMAP sessions and on signs in again, Remove leaves no
// mail rows and no keyring item while the server keeps every message, and an
// edit is proven against the server before the new settings and password are
// kept and its synchronisation starts over with them. Every check is made by
// an outside client: doveadm, sqlite3, secret-tool and Python's imaplib.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/smtp_server.h"
#include "platform/keychain.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "support/desktop_keyring.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>

using namespace quirn;
using quirn::test::findVisible;
using quirn::test::keyringLookup;
using quirn::test::visibleWindow;

// Full stacks, so that the suppressions of Qt's image cache can name its
// frames (a fast unwind stops inside Qt's libraries).
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0:new_delete_type_mismatch=0"; }
using quirn::test::DovecotServer;
using quirn::test::SMTPServer;

namespace {

struct User {
  const char *name;
  const char *password;
};
const User kAnn{"ann", "ann first pony"};
const User kBob{"bob", "bob second pony"};
// What ann's password becomes on both servers in the editing case.
const QString kAnnNewPassword = QStringLiteral("ann new pony 7");
constexpr int kMessagesEach = 3;

QString address(const User &u) { return QString::fromLatin1(u.name) + "@example.org"; }

// The rows an account has in the mail database, as the sqlite3 shell reads
// them (WAL included); -1 when the shell failed.
int rowsOf(const QString &accountID) {
  QProcess sql;
  sql.start("sqlite3", {MailStore::shared().path(),
                        "SELECT (SELECT count(*) FROM messages WHERE account='" + accountID +
                            "') + (SELECT count(*) FROM folders WHERE account='" + accountID + "');"});
  if (!sql.waitForFinished(60000) || sql.exitCode() != 0) return -1;
  bool ok = false;
  const int n = QString::fromUtf8(sql.readAllStandardOutput()).trimmed().toInt(&ok);
  return ok ? n : -1;
}

// One field of an account as Python's json module reads accounts.json.
QString accountField(const QString &id, const QString &field) {
  QProcess py;
  py.start(QString::fromLatin1(test::kPython),
           {QStringLiteral("-c"),
            QStringLiteral("import json,sys\n"
                           "data=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                           "items=data if isinstance(data,list) else data.get('accounts',[])\n"
                           "a=[x for x in items if x.get('id')==sys.argv[2]]\n"
                           "v=a[0] if a else None\n"
                           "for k in sys.argv[3].split('.'):\n"
                           "  v=v.get(k) if isinstance(v,dict) else None\n"
                           "sys.stdout.write(json.dumps(v) if a else 'missing')\n"),
            AccountStore::shared().file(), id, field});
  if (!py.waitForFinished(60000)) return QStringLiteral("python did not finish");
  return QString::fromUtf8(py.readAllStandardOutput());
}

class AccountsOnDovecot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A session bus of our own before anything asks for one, and an
    // unlocked keyring on it.
    keyring_ = new test::DesktopKeyring;
    ASSERT_TRUE(keyring_->ok());

    dovecot_ = new DovecotServer;
    ASSERT_TRUE(dovecot_->isRunning()) << dovecot_->error().toStdString();
    // The form proves both servers; the sending one takes ann's new
    // password only, which the accounts are never verified with before.
    SMTPServer::Options so;
    so.users = QJsonObject{{kAnn.name, kAnnNewPassword}, {kBob.name, kBob.password}};
    smtp_ = new SMTPServer(so);
    ASSERT_TRUE(smtp_->isRunning()) << smtp_->error().toStdString();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(dovecot_->caCertificates() + smtp_->caCertificates());
    QSslConfiguration::setDefaultConfiguration(tls);

    for (const User &u : {kAnn, kBob}) {
      ASSERT_TRUE(dovecot_->addUser(u.name, u.password));
      for (int i = 0; i < kMessagesEach; ++i)
        ASSERT_TRUE(dovecot_->deliver(u.name, "INBOX",
                                      test::carolToAnn(QStringLiteral("%1 note %2").arg(u.name).arg(i))));
      Account a;
      a.id = QString::fromLatin1(u.name).toUpper() + "-0000-4000-8000-000000000001";
      a.email = address(u);
      a.displayName = QString::fromLatin1(u.name);
      a.username = u.name;
      a.imap = {dovecot_->host(), dovecot_->imapsPort(), ConnectionSecurity::tls};
      a.smtp = {smtp_->host(), smtp_->plainPort(), ConnectionSecurity::startTLS};
      QString problem;
      ASSERT_TRUE(AccountStore::shared().saveTokens(a, u.password, std::nullopt, &problem)) << problem.toStdString();
    }

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    delegate_ = new AppDelegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    ASSERT_TRUE(delegate_->launch());
    QQuickWindow *main = delegate_->mainWindow()->window();
    main->resize(1100, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  }
  static void TearDownTestSuite() {
    delete delegate_;
    delegate_ = nullptr;
    delete dovecot_;
    dovecot_ = nullptr;
    delete smtp_;
    smtp_ = nullptr;
    delete keyring_;
    keyring_ = nullptr;
  }

  void SetUp() override {
    AppState::shared().setShowOnboarding(false);
    openAccountsTab();
  }
  void TearDown() override {
    if (QQuickWindow *w = visibleWindow("settings")) {
      QPointer<QQuickWindow> gone = w;
      w->close();
      (void)QTest::qWaitFor([&] { return gone.isNull(); }, 60000);
    }
    if (HasFailure()) std::cerr << dovecot_->log().right(3000).toStdString();
  }

  void openAccountsTab() {
    QQuickWindow *main = delegate_->mainWindow()->window();
    QQuickItem *gear = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (gear = findVisible(main->contentItem(), "stripSettings")) != nullptr; },
                                60000));
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier,
                      gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window_ = visibleWindow("settings")) != nullptr; }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    click("settingsTab:Accounts");
    ASSERT_NE(waitFor("accountsSettings"), nullptr);
  }

  QQuickItem *find(const QString &name) { return test::findInWindow(window_, name); }
  QQuickItem *waitFor(const QString &name) {
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, 60000);
    return item;
  }
  void click(const QString &name) {
    QQuickItem *item = waitFor(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::qWait(20);
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QTest::qWait(20);
  }
  // Clicks into a field, selects what it holds and types over it.
  void typeOver(const QString &name, const QString &text) {
    click(name);
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window_, Qt::Key_Backspace);
    for (const QChar ch : text) QTest::keyClick(window_, ch.toLatin1());
    QTest::qWait(20);
  }
  QString textOf(const QString &name) {
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("(no item)");
  }
  // The settings window as it looks now, kept beside the other pictures.
  void shoot(const QString &name) {
    QTest::qWait(200);
    const QString dir = test::binaryDir() + "/tests/ui/settings/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(window_->grabWindow().save(dir + "/setup-" + name + ".png")) << name.toStdString();
  }

  static QString idOf(const User &u) {
    for (const Account &a : AccountStore::shared().accounts())
      if (a.email == address(u)) return a.id;
    return {};
  }
  // Whether doveadm lists an IMAP session of the user now.
  static bool signedIn(const User &u) {
    bool ok = false;
    const QByteArray who = dovecot_->doveadm({"who", "-1", QString::fromLatin1(u.name)}, {}, &ok);
    for (const QByteArray &line : who.split('\n'))
      if (line.startsWith(QByteArray(u.name) + ' ') && line.contains("imap")) return true;
    return false;
  }
  static int storedMessages(const QString &accountID) {
    return MailStore::shared().queryIDs(QStringLiteral("SELECT id FROM messages WHERE account=?"), {accountID}).size();
  }
  // Both accounts synced and holding their sessions, as after a start.
  void waitUntilBothAreIn() {
    for (const User &u : {kAnn, kBob}) {
      SCOPED_TRACE(u.name);
      const QString id = idOf(u);
      ASSERT_FALSE(id.isEmpty());
      ASSERT_TRUE(QTest::qWaitFor([&] { return storedMessages(id) >= kMessagesEach; }, 120000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return signedIn(u); }, 120000));
    }
  }

  static test::DesktopKeyring *keyring_;
  static DovecotServer *dovecot_;
  static SMTPServer *smtp_;
  static AppDelegate *delegate_;
  QQuickWindow *window_ = nullptr;
};

test::DesktopKeyring *AccountsOnDovecot::keyring_ = nullptr;
DovecotServer *AccountsOnDovecot::dovecot_ = nullptr;
SMTPServer *AccountsOnDovecot::smtp_ = nullptr;
AppDelegate *AccountsOnDovecot::delegate_ = nullptr;

TEST_F(AccountsOnDovecot, OffEndsItsSessionsAndOnSignsInAgain) {
  waitUntilBothAreIn();
  if (HasFatalFailure()) return;

  const QString id = idOf(kAnn);
  click("accountSwitch:" + address(kAnn));
  EXPECT_EQ(accountField(id, "enabled"), "false");
  EXPECT_TRUE(QTest::qWaitFor([] { return !signedIn(kAnn); }, 60000)) << "ann's session outlived the switch";
  EXPECT_EQ(textOf("accountStatus:" + address(kAnn)), "Turned off");
  // The other account keeps its own session.
  EXPECT_TRUE(signedIn(kBob));
  // Mail that comes while it is off is fetched by the first pass once on.
  const int before = storedMessages(id);
  ASSERT_TRUE(dovecot_->deliver(kAnn.name, "INBOX", test::carolToAnn("while switched off")));
  QTest::qWait(2000);
  EXPECT_EQ(storedMessages(id), before);

  click("accountSwitch:" + address(kAnn));
  EXPECT_EQ(accountField(id, "enabled"), "true");
  EXPECT_TRUE(QTest::qWaitFor([] { return signedIn(kAnn); }, 120000)) << "ann did not sign in again";
  EXPECT_TRUE(QTest::qWaitFor([&] { return storedMessages(id) > before; }, 120000));
}

TEST_F(AccountsOnDovecot, EditingProvesTheNewSettingsBeforeKeepingThem) {
  waitUntilBothAreIn();
  if (HasFatalFailure()) return;
  const QString id = idOf(kAnn);
  const QString port = QString::number(dovecot_->imapsPort());

  // The server's password changes: the account cannot sign in any more.
  const QString &newPassword = kAnnNewPassword;
  ASSERT_TRUE(dovecot_->addUser(kAnn.name, newPassword));
  QTest::qWait(1500);  // Dovecot reads a changed passwd-file at most once a second
  // Sessions signed in before keep going until they are ended.
  bool kicked = false;
  dovecot_->doveadm({"kick", kAnn.name}, {}, &kicked);
  ASSERT_TRUE(kicked) << dovecot_->error().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return !signedIn(kAnn); }, 60000));
  // Mail that comes meanwhile reaches the store only with the new password.
  const int before = storedMessages(id);
  ASSERT_TRUE(dovecot_->deliver(kAnn.name, "INBOX", test::carolToAnn("before the edit")));

  click("accountEdit:" + address(kAnn));
  ASSERT_NE(waitFor("addAccountView"), nullptr);
  EXPECT_EQ(textOf("accountFormTitle"), "Edit " + address(kAnn));
  QObject *form = find("addAccountView")->property("formModel").value<QObject *>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->property("imapPort").toInt(), dovecot_->imapsPort());
  if (!find("imapPortField")) click("serverSummary");

  // Each refusal leaves the sheet open with its reason and keeps the stored
  // settings and password as they were.
  struct Refused {
    const char *name;
    QString password;
    QString port;
  };
  const Refused refusals[] = {
      {"the old password", QString::fromLatin1(kAnn.password), port},
      {"a wrong password", QStringLiteral("not the pony"), port},
      {"a port where nothing listens", newPassword, QString::number(test::freeLoopbackPort())},
  };
  for (const Refused &r : refusals) {
    SCOPED_TRACE(r.name);
    typeOver("passwordField", r.password);
    typeOver("imapPortField", r.port);
    ASSERT_TRUE(form->property("canSave").toBool()) << form->property("error").toString().toStdString();
    click("saveButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->property("busy").toBool(); }, 120000));
    EXPECT_FALSE(form->property("error").toString().isEmpty());
    EXPECT_NE(find("addAccountView"), nullptr) << "the sheet closed on a refusal";
    EXPECT_EQ(keyringLookup(id), QString::fromLatin1(kAnn.password));
    EXPECT_EQ(accountField(id, "imap.port"), port);
    if (&r == &refusals[1]) shoot("form-edit-refused");
  }

  // The new password on Dovecot's other port, with STARTTLS.
  typeOver("passwordField", newPassword);
  typeOver("imapPortField", QString::number(dovecot_->imapPort()));
  click("imapSecurityPicker");
  QTest::keyClick(window_, Qt::Key_Down);  // SSL/TLS, then STARTTLS
  QTest::keyClick(window_, Qt::Key_Return);
  QTest::qWait(50);
  ASSERT_EQ(form->property("imapSecurity").toInt(), int(ConnectionSecurity::startTLS));
  shoot("form-edited");
  click("saveButton");
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("addAccountView") == nullptr; }, 120000))
      << textOf("formError").toStdString();
  EXPECT_EQ(keyringLookup(id), newPassword);
  EXPECT_EQ(accountField(id, "imap.port"), QString::number(dovecot_->imapPort()));
  EXPECT_EQ(accountField(id, "imap.security"), "\"startTLS\"");

  // The synchronisation starts over with them, and signs in again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return storedMessages(id) > before; }, 120000));
  EXPECT_TRUE(QTest::qWaitFor([] { return signedIn(kAnn); }, 120000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return textOf("accountStatus:" + address(kAnn)).startsWith("Up to date"); },
                              120000))
      << textOf("accountStatus:" + address(kAnn)).toStdString();

  // Neither password reached the log.
  flushLog();
  QFile log(logFilePath());
  if (log.open(QIODevice::ReadOnly)) {
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains(newPassword.toUtf8()));
    EXPECT_FALSE(text.contains(kAnn.password));
  }
}

TEST_F(AccountsOnDovecot, RemoveLeavesNoRowsNoSecretAndTheServerKeepsItsMail) {
  waitUntilBothAreIn();
  if (HasFatalFailure()) return;
  const QString id = idOf(kBob);
  ASSERT_EQ(keyringLookup(id), QString::fromLatin1(kBob.password));
  ASSERT_GT(rowsOf(id), 0);

  click("accountRemove:" + address(kBob));
  EXPECT_EQ(textOf("removeAccountTitle"), "Remove " + address(kBob) + "?");
  click("removeAccountConfirm");
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("accountRow:" + address(kBob)) == nullptr; }, 60000));
  EXPECT_EQ(accountField(id, "id"), "missing");
  EXPECT_TRUE(QTest::qWaitFor([] { return !signedIn(kBob); }, 60000)) << "bob's session outlived the removal";
  EXPECT_TRUE(QTest::qWaitFor([&] { return rowsOf(id) == 0; }, 60000)) << rowsOf(id) << " rows left";
  EXPECT_EQ(keyringLookup(id), std::nullopt);
  // Removing it here deletes nothing on the server.
  const QJsonObject server = dovecot_->peekFolders(kBob.name, kBob.password, {"INBOX"});
  EXPECT_EQ(server.value("INBOX").toArray().size(), kMessagesEach);
  // The other account goes on.
  EXPECT_TRUE(signedIn(kAnn));
}

// Not the Accounts tab, but the same running program on the same servers:
// a rule made in the Rules tab and also applied changes the mail there.
TEST_F(AccountsOnDovecot, ARuleAlsoAppliedMarksStarsAndArchivesOnTheServer) {
  waitUntilBothAreIn();
  if (HasFatalFailure()) return;
  click("settingsTab:Rules");
  ASSERT_NE(waitFor("rulesEmpty"), nullptr);
  shoot("rules-tab-empty");
  click("newRuleButton");
  ASSERT_NE(waitFor("ruleEditor"), nullptr);
  click("ruleContains");
  for (const char ch : QByteArray("ann note")) QTest::keyClick(window_, ch);
  // Sender, subject or preview: the subjects name their user.
  QObject *form = find("ruleEditor")->property("formModel").value<QObject *>();
  ASSERT_NE(form, nullptr);
  form->setProperty("field", int(MailRule::Field::any));
  for (const char *name : {"ruleMarkRead", "ruleStar", "ruleArchive"}) click(name);
  EXPECT_TRUE(find("ruleRunNow")->property("checked").toBool());
  shoot("rule-editor");
  click("ruleSave");
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("ruleEditor") == nullptr; }, 60000)) << textOf("ruleError").toStdString();

  QJsonObject server;
  const auto moved = [&] {
    server = dovecot_->peekFolders(kAnn.name, kAnn.password, {"INBOX", "Archive"});
    return server.value("INBOX").toArray().isEmpty() && server.value("Archive").toArray().size() == kMessagesEach;
  };
  EXPECT_TRUE(QTest::qWaitFor(moved, 120000)) << QJsonDocument(server).toJson().toStdString();
  for (const QJsonValue &m : server.value("Archive").toArray()) {
    SCOPED_TRACE(m.toObject().value("subject").toString().toStdString());
    const QJsonArray flags = m.toObject().value("flags").toArray();
    EXPECT_TRUE(flags.contains(QStringLiteral("\\Seen")));
    EXPECT_TRUE(flags.contains(QStringLiteral("\\Flagged")));
  }
  shoot("rules-tab-one-rule");
  // Bob's mail does not match and stays as it was.
  const QJsonObject bob = dovecot_->peekFolders(kBob.name, kBob.password, {"INBOX"});
  EXPECT_EQ(bob.value("INBOX").toArray().size(), kMessagesEach);
}

}  // namespace
