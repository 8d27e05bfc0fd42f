// The first run and the setup sheets on the real window of the launch, in
// this process, driven by QTest clicks and keys: a browser sign-in that is
// saved and then used for an XOAUTH2 login, and a table of the interactions
// of the onboarding pages, the account form, the import row, the rule editor
// and the rules tab. The desktop around it is real where it can be: an
// unlocked gnome-keyring, python3-dbusmock's notification daemon and online
// accounts service on a bus of the test's own, the loopback authorisation
// server, scripted IMAP and the SMTP peer.
#include "accounts/account_store.h"
#include "accounts/oauth_flow.h"
#include "app/app_delegate.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "peers/scripted_server.h"
#include "peers/smtp_server.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/desktop_keyring.h"
#include "support/fake_oauth.h"
#include "support/mock_notification_daemon.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"
#include "ui/settings/add_account_form.h"
#include "ui/settings/rule_editor_form.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSGRendererInterface>
#include <QSslConfiguration>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

using namespace quirn;
using quirn::test::findVisible;
using quirn::test::keyringLookup;
using quirn::test::visibleWindow;

// Full stacks, so that the suppressions of Qt's image cache can name its
// frames (a fast unwind stops inside Qt's libraries).
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0:new_delete_type_mismatch=0"; }

namespace {

// The limit in milliseconds for the waits in these tests. qWaitFor returns as soon as its
// condition holds, so a passing step does not spend it; only a step that fails costs the whole
// minute.
constexpr int kWait = 60000;

// The program draws its controls in this style.
const bool programStyle = [] {
  // Qt Quick Controls takes its style before the first QML that imports it is loaded. A static
  // initialiser runs before main, so no test can build a window ahead of this call; the bool
  // exists only to carry it.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  return true;
}();

// Plays the web browser for the program's sign-in: follows the
// authorisation page back to the program's loopback listener.
class Browser : public QObject {
  Q_OBJECT
 public:
  int opened = 0;
 public slots:
  // QDesktopServices calls this slot by its name, given as the string "open" in both tests that
  // register a Browser. It must stay a slot that takes one QUrl, and renaming it means changing
  // those strings too.
  void open(const QUrl &url) {
    ++opened;
    test::followInBrowser(url);
  }
};

// Everything the process writes to its standard error while it lives, kept
// in a file and passed on to the real stream at the end.
class StderrCapture {
 public:
  // The redirection works on the file descriptor, not on a C++ stream, so it also catches what C
  // libraries write and what child processes inherit, such as the forwarded errors of
  // OnlineAccounts. The flush sends earlier text to the real stream before the switch.
  StderrCapture() : path_(test::freshDir("stderr") + "/stderr.txt") {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // From here descriptor 2 is the file itself, so the extra descriptor can be closed. The real
    // stream survives only as saved_, which stop() needs to put it back.
    dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() { stop(); }
  // Ends the capture once and returns the whole text. Later calls find saved_ at -1 and return the
  // same text again, so a test may stop early to inspect it while TearDown and the destructor
  // still call this without replaying it twice.
  QByteArray stop() {
    if (saved_ >= 0) {
      // Flushed while descriptor 2 is still the file; text left in the stdio buffer would
      // otherwise go to the real stream and be missing from the result.
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
      QFile f(path_);
      if (f.open(QIODevice::ReadOnly)) text_ = f.readAll();
      std::fwrite(text_.constData(), 1, size_t(text_.size()), stderr);
    }
    return text_;
  }

 private:
  QString path_;
  int saved_ = -1;
  QByteArray text_;
};

// Every file under the folder that holds one of the texts, with the text.
QStringList filesHolding(const QString &folder, const QList<QByteArray> &texts) {
  // A file gets one entry for each text it holds, so one with two of them is listed twice. The
  // search is for exact bytes, which lets it read databases and logs alike, but a text stored in
  // another encoding has to be given in that encoding. Files that cannot be opened are passed
  // over.
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = f.readAll();
    for (const QByteArray &t : texts)
      if (bytes.contains(t)) out << f.fileName() + ": " + QString::fromUtf8(t);
  }
  return out;
}

// What the sqlite3 shell reads from the mail database (WAL included).
QString sqlite(const QString &sql) {
  // A process of its own reads the database, so it sees what has been committed and not what the
  // program merely holds in memory. The output is trimmed, so a single value compares directly, as
  // "0" does; a failure gives a text that no expectation here equals.
  QProcess p;
  p.start("sqlite3", {MailStore::shared().path(), sql});
  if (!p.waitForFinished(kWait) || p.exitCode() != 0) return QStringLiteral("(sqlite3 failed)");
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// python3-dbusmock's online-accounts service on the session bus: the given
// accounts, or (refused) one whose every call is denied.
class OnlineAccounts {
 public:
  // Each early return leaves ok_ false, so the caller has to assert ok() before it relies on the
  // service. The constructor returns only when the name is on the bus and, for a refused service,
  // when the denial is in place.
  OnlineAccounts(const QJsonArray &accounts, bool refused = false) {
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (refused)
      proc_.start(test::kPython, {"-m", "dbusmock", "--session", "org.gnome.OnlineAccounts", "/org/gnome/OnlineAccounts",
                                  "org.freedesktop.DBus.ObjectManager"});
    else
      proc_.start(test::kPython,
                  {"-m", "dbusmock", "--session", "--template", test::sourceDir() + "/tests/accounts/goa_mock_template.py",
                   "--parameters",
                   QString::fromUtf8(QJsonDocument(QJsonObject{{"accounts", accounts}}).toJson(QJsonDocument::Compact))});
    if (!proc_.waitForStarted(kWait)) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A started process has not yet claimed its name. Without this wait the program could scan
    // before the service exists and find no accounts for the wrong reason.
    if (!QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered("org.gnome.OnlineAccounts").value(); }, kWait))
      return;
    if (refused) {
      // The refused service is started without the template and gets its one method here:
      // interface, name, no input signature, the output signature, and Python code that raises
      // AccessDenied. The service is thus present and answers, which is a different case from an
      // empty list.
      QDBusMessage add = QDBusMessage::createMethodCall("org.gnome.OnlineAccounts", "/org/gnome/OnlineAccounts",
                                                        "org.freedesktop.DBus.Mock", "AddMethod");
      add << QString("org.freedesktop.DBus.ObjectManager") << QString("GetManagedObjects") << QString()
          << QString("a{oa{sa{sv}}}")
          << QString("raise dbus.exceptions.DBusException('Not allowed', "
                     "name='org.freedesktop.DBus.Error.AccessDenied')");
      if (bus.call(add).type() != QDBusMessage::ReplyMessage) return;
    }
    ok_ = true;
  }
  ~OnlineAccounts() {
    proc_.terminate();
    if (!proc_.waitForFinished(10000)) proc_.kill();
    proc_.waitForFinished(10000);
    // The bus drops the name a little after the process ends. A second OnlineAccounts made too
    // early would see the old registration, take it for its own and report ok() before its process
    // was ready.
    QDBusConnection bus = QDBusConnection::sessionBus();
    (void)QTest::qWaitFor([&] { return !bus.interface()->isServiceRegistered("org.gnome.OnlineAccounts").value(); },
                          kWait);
  }
  bool ok() const { return ok_; }

 private:
  QProcess proc_;
  bool ok_ = false;
};

// Makes an account without going through the form, for the pages that only need one to exist. Each
// call has a new id, so two calls with the same address give two different accounts. No password
// is stored for it.
Account probeAccount(const QString &email, const QString &name) {
  Account a;
  a.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  a.email = email;
  a.displayName = name;
  a.username = email;
  a.imap = {QStringLiteral("127.0.0.1"), 1, ConnectionSecurity::none};  // nothing listens: a pass fails at once
  a.smtp = {QStringLiteral("127.0.0.1"), 1, ConnectionSecurity::none};
  return a;
}

// Holds the desktop services and the launched program, and drives it through the helpers below.
// They all act on window_, which is main_ until openRulesTab points it at the settings window;
// freshStart points it back.
class FirstRun : public ::testing::Test {
 protected:
  // The order matters. The capture comes first so that it sees the output of everything after it,
  // the keyring brings the bus that the others connect to, and the notification daemon is awaited
  // before the launch. A failed ASSERT here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    stderr_ = std::make_unique<StderrCapture>();
    keyring_ = std::make_unique<test::DesktopKeyring>();
    ASSERT_TRUE(keyring_->ok());
    notifications_ = std::make_unique<test::MockNotificationDaemon>(keyring_->bus());
    // A connection separate from the program's, used to ask the mock daemon which calls it
    // received.
    probe_ = keyring_->bus().connect("first-run-probe");
    ASSERT_TRUE(notifications_->waitUntilOnBus(probe_));
    // Has to be set before the first Quick window is created. The software renderer lets the pages
    // be drawn and grabbed without a graphics card.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ASSERT_TRUE(AccountStore::shared().accounts().isEmpty());
    delegate_ = std::make_unique<AppDelegate>(keyring_->bus().connect("first-run-app"));
    ASSERT_TRUE(delegate_->launch());
    main_ = delegate_->mainWindow()->window();
    ASSERT_NE(main_, nullptr);
    main_->resize(1100, 900);
    main_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_));
    window_ = main_;
    EXPECT_TRUE(AppState::shared().showOnboarding());
  }
  void TearDown() override {
    // The program goes first, while the keyring and the daemon it talks to still exist. The
    // capture ends last, so messages from the shutdown are kept and passed on as well.
    delegate_.reset();
    notifications_.reset();
    keyring_.reset();
    if (stderr_) stderr_->stop();
  }

  QQuickItem *find(const QString &name) { return test::findInWindow(window_, name); }
  // Looks the item up afresh at each poll, so it also finds one that a page creates later. After
  // the limit it returns null, which the caller has to check.
  QQuickItem *waitFor(const QString &name) {
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, kWait);
    return item;
  }
  // Holds at once for an item that was never there, so it proves absence now and not that
  // something closed. freshStart relies on this when it waits for two pages of which at most one
  // may be open.
  bool waitGone(const QString &name) {
    return QTest::qWaitFor([&] { return find(name) == nullptr; }, kWait);
  }
  // Clicks the middle of the item in window coordinates: one of 200 by 40 whose corner is at (100,
  // 300) is clicked at (200, 320). A failed ASSERT returns from this function only; the caller
  // goes on until something checks HasFatalFailure.
  void click(const QString &name) {
    QQuickItem *item = waitFor(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // Scrolled before the position is worked out, since scrolling moves the item within the
    // window.
    test::scrollIntoView(item);
    QTest::qWait(30);
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // A click past the window's edge would reach nothing.
    ASSERT_TRUE(QRectF(0, 0, window_->width(), window_->height()).contains(p))
        << name.toStdString() << " lies outside its window";
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QTest::qWait(30);
  }
  // Clicks into a field, selects what it holds and types over it.
  void type(const QString &name, const QString &text) {
    // Sends one key event per character, so the form reacts to every partial text as it would to a
    // user. Characters outside Latin-1 have no key here; the texts must stay within it.
    click(name);
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type over the selection the old text would stay, so an empty text deletes
    // it.
    if (text.isEmpty()) QTest::keyClick(window_, Qt::Key_Backspace);
    for (const QChar ch : text) QTest::keyClick(window_, ch.toLatin1());
    QTest::qWait(20);
  }
  // A combo box's entry, chosen with the keyboard as a user would.
  void choose(const QString &picker, int steps) {
    // The steps count down from the entry that is current when the list opens, not from its top.
    // On a picker that stands at its first entry, 2 chooses the third.
    click(picker);
    for (int i = 0; i < steps; ++i) QTest::keyClick(window_, Qt::Key_Down);
    QTest::keyClick(window_, Qt::Key_Return);
    QTest::qWait(50);
  }
  // An item that is not shown gives a text of its own, so it cannot be mistaken for a field that
  // is shown and empty. The sign-in test uses this to see whether the form displays an error.
  QString textOf(const QString &name) {
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("(not shown)");
  }
  // The model is read from the view that is shown now. After a view is closed and opened again it
  // has to be fetched again, as the rule editor row does, instead of keeping the earlier pointer.
  QObject *model(const QString &view) {
    QQuickItem *item = waitFor(view);
    return item ? item->property("formModel").value<QObject *>() : nullptr;
  }
  QObject *form() { return model("addAccountView"); }
  // The window as it looks now, for a person to look at; a picture with
  // fewer colours than a drawn page has is blank.
  void shoot(const QString &name) {
    QTest::qWait(150);
    const QString dir = test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    const QImage picture = window_->grabWindow();
    // Every third pixel in both directions is enough to tell a drawn page from a blank one: 1100
    // by 900 pixels give 367 times 300 samples. At least 13 different colours are needed to pass.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
      for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 12) << name.toStdString() << " looks blank";
    // The suffix keeps the looks apart, as in setup-form-fresh-dark.png; without it each look
    // would overwrite the pictures of the one before.
    EXPECT_TRUE(picture.save(dir + "/setup-" + name + suffix_ + ".png")) << name.toStdString();
  }

  // The notifications page's preview card holds its time at this text size.
  void expectPreviewHoldsItsTime() {
    QQuickItem *card = find("previewCard");
    QQuickItem *time = find("previewTime");
    ASSERT_TRUE(card && time);
    // The time's rectangle is moved into the card's coordinates, where the card's right edge is
    // simply its width. A time that starts at 350 and is 60 wide ends at 410 and fails in a card
    // of 400.
    const QRectF inCard = time->mapRectToItem(card, QRectF(0, 0, time->width(), time->height()));
    EXPECT_LE(inCard.right(), card->width()) << "the preview's time runs past its card";
  }

  // The first run again from its welcome page, with no account.
  void freshStart() {
    // Resets the window, the accounts and the onboarding, but not the rules or the blocked
    // addresses, which stay in the database for the next row.
    window_ = main_;
    if (QQuickWindow *s = visibleWindow("settings")) {
      // Closing may destroy the window or only hide it. The QPointer turns null in the first case,
      // so the wait never touches a deleted window.
      QPointer<QQuickWindow> gone = s;
      s->close();
      (void)QTest::qWaitFor([&] { return gone.isNull() || !gone->isVisible(); }, kWait);
    }
    // Switched off, awaited and switched on again. If the old pages were not gone first, the last
    // wait could find the earlier welcome page and return before the new run had begun.
    AppState::shared().setShowOnboarding(false);
    ASSERT_TRUE(waitGone("welcomePage") && waitGone("addAccountView"));
    AccountStore::shared().setAccounts({});
    AppState::shared().setShowOnboarding(true);
    ASSERT_NE(waitFor("welcomePage"), nullptr);
  }
  // The settings window from the gear at the foot of the account strip, on
  // its Rules tab.
  void openRulesTab() {
    // Leaves the onboarding by setting the state, whatever page it was on, because the gear
    // belongs to the main window behind it.
    AppState::shared().setShowOnboarding(false);
    ASSERT_TRUE(waitGone("welcomePage"));
    window_ = main_;
    click("stripSettings");
    QQuickWindow *settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = visibleWindow("settings")) != nullptr; }, kWait));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // From here on find, click and type work in the settings window, until freshStart or a new
    // call of this method changes that.
    window_ = settings;
    click("settingsTab:Rules");
    ASSERT_NE(waitFor("rulesSettings"), nullptr);
  }

  std::unique_ptr<StderrCapture> stderr_;
  std::unique_ptr<test::DesktopKeyring> keyring_;
  std::unique_ptr<test::MockNotificationDaemon> notifications_;
  // QDBusConnection has no default constructor. This name gives an unconnected object until SetUp
  // assigns the real connection.
  QDBusConnection probe_{QStringLiteral("none")};
  std::unique_ptr<AppDelegate> delegate_;
  QQuickWindow *main_ = nullptr;
  QQuickWindow *window_ = nullptr;
  QString suffix_;  // the look and size of the pictures
};

// A Gmail sign-in in the browser, saved after its XOAUTH2 logins, then used:
// the tokens and the code end in the keyring alone, never on standard error,
// in the log or in any file of the data, settings or cache folders.
TEST_F(FirstRun, ASignInSavedAndUsedKeepsItsTokensInTheKeyringAlone) {
  test::FakeOAuthServer oauth;
  ASSERT_TRUE(oauth.running());
  const QString address = QStringLiteral("ada@gmail.com");
  oauth.setMode(QJsonObject{{"authorize", "ok"}, {"email", address}});
  Browser browser;
  QDesktopServices::setUrlHandler("http", &browser, "open");
  // Declared after the browser, so it runs before the browser is destroyed, also when an ASSERT
  // leaves the test early. The handler therefore never points at a dead object.
  const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("http"); });
  // The proof of the form, then the account's first sync.
  test::ScriptedServer imap(
      "S: * OK ready\n"
      "C~: (?P<t>\\S+) CAPABILITY\nS: * CAPABILITY IMAP4rev1 AUTH=XOAUTH2\nS: ${t} OK\n"
      "C~: (?P<t>\\S+) AUTHENTICATE XOAUTH2 \\S+\nS: ${t} OK signed in\n"
      "C~: (?P<t>\\S+) CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: ${t} OK\n"
      "C~: (?P<t>\\S+) LIST \"\" \"\\*\"\nS: * LIST (\\HasNoChildren) \"/\" INBOX\nS: ${t} OK\n"
      "C~: (?P<t>\\S+) LOGOUT\nS: * BYE\nS: ${t} OK\nX: close\n"
      "== connection\n"
      "S: * OK ready\n"
      "C~: (?P<t>\\S+) CAPABILITY\nS: * CAPABILITY IMAP4rev1 AUTH=XOAUTH2\nS: ${t} OK\n"
      "C~: (?P<t>\\S+) AUTHENTICATE XOAUTH2 \\S+\nS: ${t} OK signed in\n"
      "X: close\n");
  // The first scripted connection runs through to LOGOUT for the form's proof. The second is
  // closed right after its login, which is all the later count of two logins needs; no folder is
  // ever synced from it.
  ASSERT_TRUE(imap.isRunning()) << imap.error().toStdString();
  test::SMTPServer::Options so;
  so.tokens = QJsonObject{{address, "access-1"}};
  test::SMTPServer smtp(so);
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // The default configuration applies to the whole process and to sockets made later, so the
  // peer's authority is added before the form makes its connection.
  tls.addCaCertificates(smtp.caCertificates());
  QSslConfiguration::setDefaultConfiguration(tls);

  ASSERT_NE(waitFor("welcomePage"), nullptr);
  click("onboardingPrimary");  // Add Your First Account
  QObject *f = form();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->property("usesOAuth").toBool());  // Gmail, the first tile
  const QString systemName = f->property("name").toString();
  click("signInButton");
  // The wait ends when the sign-in succeeds or when the form shows an error, so a refusal does not
  // use up the whole minute. The checks that follow tell the two apart.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f->property("signedIn").toBool() || !textOf("formError").contains("not shown"); },
                              kWait))
      << textOf("formError").toStdString();
  EXPECT_EQ(browser.opened, 1);
  EXPECT_EQ(f->property("email").toString(), address);
  EXPECT_EQ(textOf("signInButton"), "Sign In Again…");
  // The sign-in's name replaces the one made up from the system's user, never
  // one the user typed.
  EXPECT_EQ(textOf("nameField"), "Ada Lovelace") << "was " << systemName.toStdString();
  shoot("form-signed-in");
  click("serverSummary");
  // The sign-in stays as it is and only the servers change, so the token that the browser flow
  // produced is sent to the local peers.
  type("imapHostField", imap.host());
  type("imapPortField", QString::number(imap.port()));
  choose("imapSecurityPicker", 2);  // None: allowed to this machine only
  type("smtpHostField", smtp.host());
  type("smtpPortField", QString::number(smtp.tlsPort()));
  ASSERT_TRUE(f->property("canSave").toBool()) << f->property("error").toString().toStdString();
  click("saveButton");
  QQuickItem *heading = waitFor("accountsHeading");
  ASSERT_NE(heading, nullptr) << textOf("formError").toStdString();
  EXPECT_EQ(heading->property("text").toString(), "1 account added");

  ASSERT_EQ(AccountStore::shared().accounts().size(), 1);
  const Account a = AccountStore::shared().accounts().first();
  EXPECT_EQ(a.email, address);
  EXPECT_EQ(a.displayName, "Ada Lovelace");
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(a.id).hasMatch())
      << a.id.toStdString();
  // The proof and the first sync both signed in with the access token. The
  // sync reads its credential through this thread: wait with events running.
  const QString sasl = QString::fromLatin1(
      (QByteArray("user=") + address.toUtf8() + "\x01" + "auth=Bearer access-1\x01\x01").toBase64());
  // Exactly two logins are wanted, one from the form's proof and one from the sync. The comparison
  // covers the whole response, so a login with another address or token would not count.
  EXPECT_TRUE(QTest::qWaitFor([&] { return imap.transcript().count("AUTHENTICATE XOAUTH2 " + sasl) == 2; }, kWait))
      << imap.transcript().toStdString();
  EXPECT_TRUE(imap.finish(kWait)) << imap.transcript().toStdString();
  bool smtpSignedIn = false;
  for (const QJsonObject &e : smtp.events())
    if (e.value("event") == "auth" && e.value("mechanism") == "XOAUTH2" && e.value("ok").toBool()) smtpSignedIn = true;
  EXPECT_TRUE(smtpSignedIn);

  // Both tokens are in the keyring, under the account's item for them.
  const std::optional<QString> stored = keyringLookup(a.id + ".oauth");
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->contains("access-1")) << "the access token is not in the keyring";
  EXPECT_TRUE(stored->contains("refresh-1")) << "the refresh token is not in the keyring";

  // Nowhere else: the log, standard error, the data, settings and cache
  // folders (the code is code- and twelve characters of the state's hash).
  AppState::shared().setShowOnboarding(false);
  // The program is ended before the log is flushed and the capture stopped, so whatever it writes
  // on its way out is searched too. The window is gone after this, and the helpers that use it
  // must not be called.
  delegate_.reset();
  flushLog();
  const QByteArray err = stderr_->stop();
  const QList<QByteArray> secrets = {"access-1", "refresh-1", QByteArray("dXNlcj1")};
  static const QRegularExpression code(QStringLiteral("code-[A-Za-z0-9_-]{12}"));
  for (const QByteArray &s : secrets) EXPECT_FALSE(err.contains(s)) << s.constData() << " on standard error";
  EXPECT_FALSE(QString::fromUtf8(err).contains(code)) << "an authorisation code on standard error";
  // quirn.log lies in the data folder, read below with the rest.
  EXPECT_TRUE(logFilePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME"))) << logFilePath().toStdString();
  for (const char *folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    SCOPED_TRACE(folder);
    const QString dir = qEnvironmentVariable(folder);
    // With an empty folder name the search would not look where the program writes, and would pass
    // without proving anything.
    ASSERT_FALSE(dir.isEmpty());
    const QStringList holding = filesHolding(dir, secrets);
    EXPECT_TRUE(holding.isEmpty()) << holding.join('\n').toStdString();
    // A second pass, because the code differs from run to run and can only be matched by its
    // shape. Latin-1 maps every byte to one character, so binary files can be searched with the
    // same expression.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly))
        EXPECT_FALSE(QString::fromLatin1(file.readAll()).contains(code)) << file.fileName().toStdString();
    }
  }
}

// The onboarding pages, the form, the import row, the rule editor and the
// rules tab as a user meets them, one row each, each from a fresh first run.
TEST_F(FirstRun, InteractionsOnTheRealWindow) {
  // The name goes into the trace of a failure, so the message tells which row it came from.
  struct Row {
    const char *name;
    std::function<void()> run;
  };
  // The order of the rows matters where they share the rules. The rule editor row expects none and
  // deletes the one it makes; the last row saves Acme and leaves it, so a row placed after it
  // would not start from an empty list.
  const Row rows[] = {
      {"onboarding: a removed account leaves 0 added and Continue off; two test notifications",
       [&] {
         click("onboardingPrimary");
         ASSERT_NE(waitFor("addAccountView"), nullptr);
         click("cancelButton");  // with no account, back to the welcome
         ASSERT_NE(waitFor("welcomePage"), nullptr);
         AccountStore::shared().setAccounts({probeAccount("grace@example.org", "Grace Hopper")});
         click("onboardingPrimary");  // an account exists: straight to the list
         ASSERT_NE(waitFor("accountsPage"), nullptr);
         EXPECT_EQ(textOf("accountsHeading"), "1 account added");
         AccountStore::shared().setAccounts({});
         // The account is taken away while the page is open, so this shows that the page follows
         // the store and does not just read it once on opening.
         EXPECT_TRUE(QTest::qWaitFor([&] { return textOf("accountsHeading") == "0 accounts added"; }, kWait));
         EXPECT_FALSE(find("onboardingPrimary")->isEnabled());
         click("onboardingPrimary");
         EXPECT_NE(find("accountsPage"), nullptr) << "Continue went on without an account";
         AccountStore::shared().setAccounts({probeAccount("grace@example.org", "Grace Hopper")});
         ASSERT_TRUE(QTest::qWaitFor([&] { return find("onboardingPrimary")->isEnabled(); }, kWait));
         click("onboardingPrimary");
         ASSERT_NE(waitFor("notificationsPage"), nullptr);
         EXPECT_EQ(textOf("previewName"), "Grace Hopper");
         expectPreviewHoldsItsTime();
         EXPECT_EQ(textOf("testNotificationButton"), "Send Test Notification");
         click("testNotificationButton");
         click("testNotificationButton");
         EXPECT_EQ(textOf("testNotificationButton"), "Test Sent");
         // Waits for at least two calls and then asserts exactly two, so a click that notified
         // twice fails if its extra call has arrived.
         QList<test::MockNotificationDaemon::Call> calls;
         EXPECT_TRUE(QTest::qWaitFor([&] { return (calls = notifications_->callsOf(probe_, "Notify")).size() >= 2; },
                                     kWait));
         ASSERT_EQ(calls.size(), 2) << notifications_->calls().toStdString();
         // In a Notify call argument 3 is the summary and 4 the body. The size is asserted first,
         // since indexing past the end of the list would end the whole run.
         for (const auto &c : calls) {
           ASSERT_GE(c.args.size(), 5);
           EXPECT_EQ(c.args[3].toString(), "Quirn");
           EXPECT_EQ(c.args[4].toString(), "This is how new important mail will look.");
         }
         click("backButton");
         EXPECT_NE(waitFor("accountsPage"), nullptr);
       }},
      {"form: an address typed before and after a tile, without @, Other IMAP's guess",
       [&] {
         click("onboardingPrimary");
         QObject *f = form();
         ASSERT_NE(f, nullptr);
         // No tile has been clicked yet, so the domain of the address decides: yahoo.com moves the
         // form from its first tile to Yahoo and fills in that host.
         type("emailField", "ada@yahoo.com");
         EXPECT_EQ(f->property("provider").toInt(), int(ProviderKind::yahoo));
         EXPECT_EQ(f->property("imapHost").toString(), "imap.mail.yahoo.com");
         click("providerTile:" + AddAccountForm::providerTitle(ProviderKind::icloud));
         type("emailField", "ada@yahoo.com");
         EXPECT_EQ(f->property("provider").toInt(), int(ProviderKind::icloud)) << "the tile chosen by hand stays";
         EXPECT_EQ(f->property("imapHost").toString(), "imap.mail.me.com");
         // Without an @ there is no domain to guess from. The provider stays, and the form cannot
         // be saved.
         type("emailField", "ada.example.net");
         EXPECT_EQ(f->property("provider").toInt(), int(ProviderKind::icloud));
         EXPECT_FALSE(f->property("canSave").toBool());
         click("providerTile:" + AddAccountForm::providerTitle(ProviderKind::other));
         // An unknown domain gives its hosts by prefix, so example.net becomes imap.example.net
         // and smtp.example.net, and the help text says that this is a guess.
         type("emailField", "ada@example.net");
         EXPECT_EQ(textOf("imapHostField"), "imap.example.net");
         EXPECT_EQ(textOf("smtpHostField"), "smtp.example.net");
         EXPECT_TRUE(textOf("helpText").startsWith("These are a guess for example.net")) << textOf("helpText").toStdString();
         QTest::keyClick(window_, Qt::Key_Escape);
         EXPECT_NE(waitFor("welcomePage"), nullptr);
         EXPECT_TRUE(AccountStore::shared().accounts().isEmpty());
       }},
      {"import: chips of the online accounts, a duplicate once; a refused scan's hint; none found",
       [&] {
         click("onboardingPrimary");
         QObject *f = form();
         ASSERT_NE(f, nullptr);
         {
           // Each service lives in a block of its own, because only one at a time can stand for
           // the name on the bus; its destructor waits until the name is free for the next. The
           // fourth account repeats the first in other letter case, so four accounts give three
           // chips.
           OnlineAccounts goa(QJsonArray{
               QJsonObject{{"type", "google"}, {"name", "Google"}, {"email", "ada@corp.example"}},
               QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "grace@own.example"}},
               QJsonObject{{"type", "exchange"}, {"name", "Microsoft Exchange"}, {"email", "work@corp.example"}},
               QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "ADA@corp.example"}},
           });
           ASSERT_TRUE(goa.ok());
           click("importButton");
           ASSERT_NE(waitFor("importChips"), nullptr);
           shoot("import-chips");
           for (const char *shown : {"ada@corp.example", "grace@own.example", "work@corp.example"})
             EXPECT_NE(find(QStringLiteral("importChip:") + shown), nullptr) << shown;
           EXPECT_EQ(find("importChip:ADA@corp.example"), nullptr) << "the duplicate has a chip of its own";
           click("importChip:work@corp.example");
           // The Exchange account is of no mail type that the form lists by that name; choosing
           // its chip has to select the Outlook provider as well as fill in the address.
           EXPECT_EQ(f->property("provider").toInt(), int(ProviderKind::outlook));
           EXPECT_EQ(textOf("emailField"), "work@corp.example");
         }
         {
           OnlineAccounts refused({}, true);
           ASSERT_TRUE(refused.ok());
           click("importButton");
           EXPECT_NE(waitFor("importHint"), nullptr) << "a refused scan gives no hint";
           shoot("import-hint");
         }
         {
           OnlineAccounts none(QJsonArray{});
           ASSERT_TRUE(none.ok());
           click("importButton");
           EXPECT_NE(waitFor("importEmpty"), nullptr);
           // The scan before this one was refused, so this also checks that its hint does not
           // linger when the new scan succeeds with nothing.
           EXPECT_EQ(find("importHint"), nullptr);
           shoot("import-empty");
         }
         click("cancelButton");
         EXPECT_NE(waitFor("welcomePage"), nullptr);
       }},
      {"rule editor: blank contains, label and category round trip, Delete Rule when stored, Escape",
       [&] {
         openRulesTab();
         ASSERT_NE(find("rulesEmpty"), nullptr);
         click("newRuleButton");
         QObject *r = model("ruleEditor");
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(find("deleteRuleButton"), nullptr) << "a new rule offers Delete Rule";
         EXPECT_FALSE(find("ruleSave")->isEnabled()) << "a rule that matches everything can be saved";
         type("ruleContains", "   ");
         EXPECT_FALSE(find("ruleSave")->isEnabled()) << "a rule of spaces matches everything";
         type("ruleName", "Bills");
         type("ruleContains", "invoice");
         type("ruleLabel", "Paperwork");
         choose("ruleCategory", 2);  // Other
         click("ruleRunNow");        // not on mail already here
         EXPECT_FALSE(r->property("runNow").toBool());
         ASSERT_TRUE(find("ruleSave")->isEnabled()) << r->property("error").toString().toStdString();
         click("ruleSave");
         ASSERT_TRUE(waitGone("ruleEditor")) << textOf("ruleError").toStdString();
         ASSERT_NE(waitFor("ruleRow:Bills"), nullptr);
         // The stored text is kept whole, so that the check after Escape can compare everything in
         // it and not just the field that was edited.
         const QString json = sqlite("SELECT value FROM kv WHERE key='rules'");
         EXPECT_TRUE(json.contains("\"invoice\"") && json.contains("\"Paperwork\"")) << json.toStdString();
         click("ruleEdit");
         r = model("ruleEditor");
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(textOf("ruleContains"), "invoice");
         EXPECT_EQ(textOf("ruleLabel"), "Paperwork");
         // The third entry of the picker was chosen and reads back as 1: the model's value here is
         // one less than the position in the list.
         EXPECT_EQ(r->property("categoryChoice").toInt(), 1);
         EXPECT_NE(find("deleteRuleButton"), nullptr);
         type("ruleContains", "receipt");
         QTest::keyClick(window_, Qt::Key_Escape);
         ASSERT_TRUE(waitGone("ruleEditor"));
         EXPECT_EQ(sqlite("SELECT value FROM kv WHERE key='rules'"), json) << "Escape stored the edit";
         click("ruleEdit");
         click("deleteRuleButton");
         ASSERT_TRUE(waitGone("ruleEditor"));
         EXPECT_NE(waitFor("rulesEmpty"), nullptr);
         // An empty array is expected, not a missing row: without the row the shell would print
         // nothing and the comparison with "0" would fail.
         EXPECT_EQ(sqlite("SELECT json_array_length(value) FROM kv WHERE key='rules'"), "0");
       }},
      {"rules tab: switch, Edit…, New Rule… then Cancel, Block without @, Block, Unblock",
       [&] {
         MailRule rule = RuleEditorForm::blankRule();
         rule.name = "Acme";
         rule.contains = "acme";
         // Saved through the engine before the settings window opens, so this row does not depend
         // on the editor to have something to show.
         MailEngine::shared().saveRule(rule);
         openRulesTab();
         ASSERT_NE(waitFor("ruleRow:Acme"), nullptr);
         shoot("rules-tab-full");
         click("ruleSwitch");
         // SQLite gives a JSON false as 0. The value is polled, since the switch may be stored a
         // little after the click; each poll starts a new sqlite3 process.
         EXPECT_TRUE(QTest::qWaitFor(
             [] { return sqlite("SELECT json_extract(value, '$[0].enabled') FROM kv WHERE key='rules'") == "0"; }, kWait))
             << sqlite("SELECT value FROM kv WHERE key='rules'").toStdString();
         click("ruleEdit");
         ASSERT_NE(model("ruleEditor"), nullptr);
         EXPECT_EQ(textOf("ruleContains"), "acme");
         click("ruleCancel");
         ASSERT_TRUE(waitGone("ruleEditor"));
         click("newRuleButton");
         ASSERT_NE(waitFor("ruleEditor"), nullptr);
         // The editor was just open on the Acme rule. A new rule must start blank and not carry
         // over its text.
         EXPECT_EQ(textOf("ruleContains"), "");
         click("ruleCancel");
         ASSERT_TRUE(waitGone("ruleEditor"));
         EXPECT_EQ(sqlite("SELECT json_array_length(value) FROM kv WHERE key='rules'"), "1");
         type("blockField", "example.com");
         EXPECT_FALSE(find("blockButton")->isEnabled()) << "a domain without @ can be blocked";
         // The address is typed in mixed case and must be shown and stored in lower case, so that
         // the same sender is one entry however it is written.
         type("blockField", "Spam@Example.COM");
         click("blockButton");
         ASSERT_NE(waitFor("blockedRow:spam@example.com"), nullptr);
         EXPECT_EQ(sqlite("SELECT addr FROM blocked"), "spam@example.com");
         click("unblockButton");
         EXPECT_TRUE(waitGone("blockedRow:spam@example.com"));
         EXPECT_EQ(sqlite("SELECT count(*) FROM blocked"), "0");
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    freshStart();
    // An ASSERT in a helper or a row ends only that function, so the loop has to look for itself.
    // It stops at the first fatal failure because the following rows could not count on the state
    // left behind.
    if (HasFatalFailure()) return;
    row.run();
    if (HasFatalFailure()) return;
  }
}

struct Look {
  const char *name;
  AppearanceMode appearance;
  double scale;
};
// gtest finds this by the argument's type, so it has to stay in the namespace of Look. Without it
// a failure would print the bytes of the struct instead of its name.
void PrintTo(const Look &look, std::ostream *os) { *os << look.name; }

// The pages of the first run and of the rules, each in the light and the
// dark look and at the larger text size, for a person to look at.
class FirstRunPictures : public FirstRun, public ::testing::WithParamInterface<Look> {
 protected:
  void SetUp() override {
    // Before the window is made, as a later start would find them.
    Prefs::shared().setAppearance(GetParam().appearance);
    Prefs::shared().setTextScale(GetParam().scale);
    suffix_ = QStringLiteral("-") + GetParam().name;
    // Called last because it launches the program. Both preferences are set for every look, so
    // none depends on what an earlier one left in the shared object.
    FirstRun::SetUp();
  }
};

TEST_P(FirstRunPictures, PagesFormsImportAndRules) {
  test::FakeOAuthServer oauth;
  ASSERT_TRUE(oauth.running());
  oauth.setMode(QJsonObject{{"authorize", "ok"}, {"email", "ada@gmail.com"}});
  Browser browser;
  QDesktopServices::setUrlHandler("http", &browser, "open");
  const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("http"); });
  ASSERT_NE(waitFor("welcomePage"), nullptr);
  shoot("onboarding-welcome");
  click("onboardingPrimary");
  QObject *f = form();
  ASSERT_NE(f, nullptr);
  shoot("form-fresh");
  click("signInButton");
  // Unlike the sign-in test, this waits for success alone; an error on the form lets the minute
  // run out and is then printed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f->property("signedIn").toBool(); }, kWait)) << textOf("formError").toStdString();
  shoot("form-signed-in");
  {
    OnlineAccounts goa(QJsonArray{
        QJsonObject{{"type", "google"}, {"name", "Google"}, {"email", "ada@corp.example"}},
        QJsonObject{{"type", "imap_smtp"}, {"name", "IMAP and SMTP"}, {"email", "grace@own.example"}},
    });
    ASSERT_TRUE(goa.ok());
    click("importButton");
    ASSERT_NE(waitFor("importChips"), nullptr);
    shoot("import-chips");
  }
  {
    OnlineAccounts refused({}, true);
    ASSERT_TRUE(refused.ok());
    click("importButton");
    ASSERT_NE(waitFor("importHint"), nullptr);
    shoot("import-hint");
  }
  {
    OnlineAccounts none(QJsonArray{});
    ASSERT_TRUE(none.ok());
    click("importButton");
    ASSERT_NE(waitFor("importEmpty"), nullptr);
    shoot("import-empty");
  }
  // Other IMAP to a port where nothing listens: the failure, the form kept.
  click("providerTile:" + AddAccountForm::providerTitle(ProviderKind::other));
  // The address comes before the servers: for Other IMAP it fills in guessed hosts, which would
  // replace anything typed into those fields earlier.
  type("emailField", "ada@example.org");
  type("passwordField", "not a real one");
  type("imapHostField", "127.0.0.1");
  type("imapPortField", "1");
  choose("imapSecurityPicker", 2);
  type("smtpHostField", "127.0.0.1");
  type("smtpPortField", "1");
  choose("smtpSecurityPicker", 2);
  shoot("form-other-imap");
  click("saveButton");
  // Nothing listens on port 1, so the connection is refused and the form must stay open with its
  // error instead of adding the account.
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("formError") != nullptr; }, kWait));
  shoot("form-failed");
  EXPECT_TRUE(AccountStore::shared().accounts().isEmpty());
  click("cancelButton");
  ASSERT_NE(waitFor("welcomePage"), nullptr);
  // The form has just failed, so the account for the remaining pages is put into the store
  // directly.
  AccountStore::shared().setAccounts({probeAccount("grace@example.org", "Grace Hopper")});
  click("onboardingPrimary");
  ASSERT_NE(waitFor("accountsPage"), nullptr);
  shoot("onboarding-accounts");
  click("onboardingPrimary");
  ASSERT_NE(waitFor("notificationsPage"), nullptr);
  expectPreviewHoldsItsTime();
  shoot("onboarding-notifications");

  openRulesTab();
  ASSERT_NE(waitFor("rulesEmpty"), nullptr);
  shoot("rules-tab-empty");
  click("newRuleButton");
  ASSERT_NE(waitFor("ruleEditor"), nullptr);
  type("ruleName", "Newsletters from Acme");
  type("ruleContains", "@acme.example");
  type("ruleLabel", "News");
  shoot("rule-editor");
  click("ruleSave");
  ASSERT_TRUE(waitGone("ruleEditor")) << textOf("ruleError").toStdString();
  type("blockField", "spam@example.com");
  click("blockButton");
  ASSERT_NE(waitFor("blockedRow:spam@example.com"), nullptr);
  shoot("rules-tab-full");

  // The form again, editing the account the accounts page showed.
  click("settingsTab:Accounts");
  // The items of the accounts list carry the address in their names. The window is still the
  // settings window, so the form opens there and not in the onboarding.
  click("accountEdit:grace@example.org");
  ASSERT_NE(waitFor("addAccountView"), nullptr);
  EXPECT_EQ(textOf("accountFormTitle"), "Edit grace@example.org");
  // The new name is typed for the picture only; the form is never saved.
  type("nameField", "Grace B. Hopper");
  shoot("form-edited");
}

INSTANTIATE_TEST_SUITE_P(Looks, FirstRunPictures,
                         ::testing::Values(Look{"light", AppearanceMode::light, 1.0},
                                           Look{"dark", AppearanceMode::dark, 1.0},
                                           Look{"light-1.25", AppearanceMode::light, 1.25}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // light-1.25 becomes light_1_25. The pictures keep the name as written
                           // in the Look.
                           QString n = QString::fromLatin1(info.param.name);
                           return n.replace('-', '_').replace('.', '_').toStdString();
                         });

}  // namespace

#include "test_first_run_walk.moc"
