// The settings window of the running program, opened by the sidebar's gear:
// its nine tabs, and the General tab driven by mouse clicks, each setting
// read back from the settings file that the next start reads.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "app/privacy_settings_state.h"
#include "model/app_folder.h"
#include "peers/private_bus.h"
#include "engine/mail_engine.h"
#include "integration/cloud_backup.h"
#include "integration/mail_sounds.h"
#include "integration/new_mail_presenter.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/desktop_keyring.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"
#include "ui/theme/color_theme.h"
#include "ui/theme/theme_bridge.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quirn;

namespace {

// Searches depth first and tests an item before its children, so the first match in child order
// wins. Qt's isVisible is false for an item under a hidden parent as well, so a control on a page
// that is not showing counts as absent. Tests use that to prove both presence and absence. A null
// root gives null, which lets a caller pass on an item that may not exist.
QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// Only visible windows count, so a settings window that is closed but not yet destroyed is not
// mistaken for an open one. The cast skips top-level windows that are not Qt Quick windows.
QQuickWindow *windowNamed(const QString &name) {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) return q;
  return nullptr;
}

// What the settings file holds for `key` now, read afresh from the disk.
QVariant stored(const QString &key) {
  const QString path =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quirn/Quirn.conf");
  // An absent key comes back as an invalid QVariant. The theme test uses this to tell a removed
  // colour from an empty one, while toBool and toInt turn it into false and 0.
  return QSettings(path, QSettings::IniFormat).value(key);
}

// The autostart test both deletes this file and checks for it, so the path must be the one the
// running program resolves from the same config location.
QString autostartFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/quirn.desktop");
}

// One field of an account in accounts.json, as Python's json module reads
// it: "None" for an absent key or null. Typed text reaches the file when the
// keys pause; `settled` waits for that first.
QString accountField(const QString &id, const QString &field, bool settled = true) {
  // A timeout here is not reported by itself; it shows up as an old value in the caller's
  // comparison. The test of leaving a field passes false, because waiting would hide a write that
  // came late.
  if (settled) (void)QTest::qWaitFor([] { return !AccountStore::shared().writePending(); }, 60000);
  // A separate process parses the file, so the check does not lean on the program's own reader.
  // The answer is JSON text: a string keeps its quotes, a boolean reads true or false, and an
  // absent field reads null. The bare word missing, without quotes, means that no account has this
  // id, so it cannot be confused with a stored string.
  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import json,sys\n"
                           "data=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                           "items=data if isinstance(data,list) else data.get('accounts',[])\n"
                           "a=[x for x in items if x.get('id')==sys.argv[2]]\n"
                           "sys.stdout.write(json.dumps(a[0].get(sys.argv[3])) if a else 'missing')\n"),
            AccountStore::shared().file(), id, field});
  if (!py.waitForFinished(60000)) return QStringLiteral("python did not finish");
  return QString::fromUtf8(py.readAllStandardOutput());
}

// Copies: removing an account changes the list.
QStringList accountIDs() {
  QStringList out;
  for (const Account &a : AccountStore::shared().accounts()) out << a.id;
  return out;
}

Account probeAccount(const QString &id, bool enabled) {
  Account a;
  a.id = id;
  a.email = id + QStringLiteral("@example.org");
  a.displayName = QStringLiteral("Probe ") + id;
  a.username = id;
  a.imap.host = QStringLiteral("127.0.0.1");
  a.imap.port = 1;  // nothing listens: a pass fails at once
  a.smtp.host = QStringLiteral("127.0.0.1");
  a.smtp.port = 1;
  a.enabled = enabled;
  return a;
}

// The names of the stored templates, in order, as the settings file holds
// them.
QStringList storedTemplateNames() {
  QStringList out;
  QVariant raw = stored("templates");
  // The value may come back as bytes or as text, so both are brought to UTF-8 before parsing. An
  // absent key gives empty bytes, which parse to no array, and the result is an empty list.
  const QByteArray bytes = raw.typeId() == QMetaType::QByteArray ? raw.toByteArray() : raw.toString().toUtf8();
  for (const QJsonValue &v : QJsonDocument::fromJson(bytes).array()) out << v.toObject().value("name").toString();
  return out;
}

// The recorded keys as the settings file holds them.
QJsonObject storedShortcuts() {
  QVariant raw = stored("customShortcuts");
  const QByteArray bytes = raw.typeId() == QMetaType::QByteArray ? raw.toByteArray() : raw.toString().toUtf8();
  // An absent key or unreadable JSON gives an empty object, so "no recorded keys" reads the same
  // whether the entry is empty or gone.
  return QJsonDocument::fromJson(bytes).object();
}

// One program instance serves the whole suite, while each test gets its own settings window.
// Preferences, accounts and the mail store therefore carry over from test to test, which is why
// tests set the values they start from and put back or remove much of what they add.
class SettingsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt needs the graphics API chosen before the first Quick window is created, so this precedes
    // the launch. Software rendering lets the windows be drawn and grabbed without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Naming a connection does not open one. As long as nothing has registered this name, the
    // program gets a disconnected bus and does not reach the desktop's real session.
    delegate_ = new AppDelegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    ASSERT_TRUE(delegate_->launch());
    QQuickWindow *main = delegate_->mainWindow()->window();
    main->resize(1100, 800);
    // The tests aim clicks at positions read from the scene, so the main window has to be on
    // screen before the first one looks for the gear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  }
  static void TearDownTestSuite() {
    delete delegate_;
    delegate_ = nullptr;
  }

  void SetUp() override {
    AppState::shared().setShowOnboarding(false);
    // A failed assertion in this helper returns only from the helper, but googletest skips the
    // test body after any fatal failure during SetUp, so no body runs with a null window_.
    openFromTheGear();
  }
  // Also called in the middle of tests that need a window opened under known conditions; these
  // call openFromTheGear right after. A window that the test has already closed is fine, since
  // nothing is found and nothing is done.
  void TearDown() override {
    if (QQuickWindow *w = windowNamed("settings")) {
      // QPointer turns null when the object is destroyed, so the wait is for destruction and not
      // just for hiding. Without it the next opening could meet the window that is still going
      // away.
      QPointer<QQuickWindow> gone = w;
      w->close();
      (void)QTest::qWaitFor([&] { return gone.isNull(); }, 60000);
    }
  }

  // The way a user opens it: the gear at the foot of the account strip.
  void openFromTheGear() {
    QQuickWindow *main = delegate_->mainWindow()->window();
    QQuickItem *gear = nullptr;
    // The lambda assigns while it polls, so the pointer is filled in by the time the wait
    // succeeds. The same pattern is used below for window_ and in waitFor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (gear = findIn(main->contentItem(), "stripSettings")) != nullptr; },
                                60000));
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier,
                      gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window_ = windowNamed("settings")) != nullptr; }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  // Looks once and does not wait, so null is an ordinary answer that tests use to show that
  // something has gone. The page is searched before the overlay, so a page item wins over a popup
  // item of the same name.
  QQuickItem *find(const QString &name) {
    QQuickItem *hit = findIn(window_->contentItem(), name);
    // Popups and dialogs live in the window's overlay.
    if (!hit && window_->property("overlay").isValid())
      hit = findIn(window_->property("overlay").value<QQuickItem *>(), name);
    return hit;
  }
  // Polls for up to a minute and then returns null, so callers check the result before using it.
  QQuickItem *waitFor(const QString &name) {
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, 60000);
    return item;
  }
  // The assertion ends only this helper. When the control is missing the test is marked as failed
  // but goes on with its next line.
  void click(const QString &name) {
    QQuickItem *item = waitFor(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // A control inside a scrolled page is brought into view first.
    test::scrollIntoView(item);
    // The position is read after the scrolling, since scrolling moves the item. A point taken
    // earlier would land on whatever now lies there.
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    // Runs the event loop briefly so that bindings and handlers set off by the click have a chance
    // to finish before the caller reads results.
    QTest::qWait(20);
  }
  void showTab(const QString &title) { click("settingsTab:" + title); }
  // Opens the picker and then clicks the entry by its index, counted from 0. For example,
  // pick("briefHour", 7) clicks picker:briefHour and then choice:briefHour:7. The entry may sit in
  // the overlay, which find also searches.
  void pick(const QString &key, int index) {
    click("picker:" + key);
    click(QStringLiteral("choice:%1:%2").arg(key).arg(index));
  }
  // Types key by key into the field, as a user does.
  void typeInto(const QString &name, const QString &text) {
    // The click gives the field focus but selects nothing, so text already there stays. Later
    // steps count on new text landing at its end: a field holding Home becomes Homes after typing
    // s.
    click(name);
    // A line break is sent as the Return key. Other characters go through Latin-1, so the text
    // passed in must fit that set.
    for (const QChar ch : text) {
      if (ch == u'\n') QTest::keyClick(window_, Qt::Key_Return);
      else QTest::keyClick(window_, ch.toLatin1());
    }
    QTest::qWait(20);
  }
  // Selects everything and deletes it through the keyboard, so the field goes through the same
  // change handling as when a user clears it. On an empty field it changes nothing.
  void clearField(const QString &name) {
    click(name);
    QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window_, Qt::Key_Backspace);
    QTest::qWait(20);
  }
  // The placeholder keeps a missing control apart from an empty one, which matters where a test
  // expects an empty string, as for the alias field after an alias is added.
  QString textOf(const QString &name) {
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("(no item)");
  }
  // A missing switch reads as unchecked, so a false result alone does not prove that the switch
  // exists.
  bool checkedOf(const QString &name) { return find(name) && find(name)->property("checked").toBool(); }
  // The window as it looks now, kept for a person to look at.
  void shoot(const QString &name) {
    QTest::qWait(100);
    const QString dir = test::binaryDir() + "/tests/ui/settings/screenshots";
    QDir().mkpath(dir);
    // A failed save is recorded without stopping the test, so the behaviour checks that follow
    // still run.
    EXPECT_TRUE(window_->grabWindow().save(dir + "/settings-" + name + ".png")) << name.toStdString();
  }

  static AppDelegate *delegate_;
  // Not owned here. It is valid from openFromTheGear until the window closes, and dangles after a
  // TearDown in the middle of a test until the window is opened again.
  QQuickWindow *window_ = nullptr;
};

AppDelegate *SettingsWindow::delegate_ = nullptr;

TEST_F(SettingsWindow, NineTabsInAFixedWindowEachShowingItsPage) {
  EXPECT_EQ(window_->width(), 780);
  EXPECT_EQ(window_->height(), 600);
  // Minimum and maximum equal to the actual size are what make the window fixed; the width and
  // height alone would hold for a resizable one too.
  EXPECT_EQ(window_->minimumSize(), QSize(780, 600));
  EXPECT_EQ(window_->maximumSize(), QSize(780, 600));
  // A second request raises the same window.
  AppState::shared().openSettings()();
  // Leaves time for a second window to appear, so that the count below would catch it.
  QTest::qWait(50);
  int open = 0;
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (w->objectName() == "settings" && w->isVisible()) ++open;
  EXPECT_EQ(open, 1);

  struct Tab {
    const char *title;
    const char *page;  // an item only that tab shows
  };
  // The order matters: the index in this table is compared with the window's currentTab, and the
  // same order is checked from left to right on screen.
  const Tab tabs[] = {{"General", "generalSettings"}, {"Accounts", "accountsSettings"}, {"Writing", "writingSettings"},
                      {"AI", "aiSettings"},             {"Rules", "rulesSettings"},      {"Sidebar", "sidebarSettings"},
                      {"Shortcuts", "shortcutSettings"}, {"Appearance", "appearanceSettings"},
                      {"Privacy", "privacySettings"}};
  for (int i = 0; i < int(std::size(tabs)); ++i) {
    SCOPED_TRACE(tabs[i].title);
    // Looked up without waiting, because every tab button must be there whichever page is showing.
    QQuickItem *button = find(QStringLiteral("settingsTab:") + tabs[i].title);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), tabs[i].title);
    showTab(tabs[i].title);
    EXPECT_EQ(window_->property("currentTab").toInt(), i);
    // Hidden items are not found, so this shows that the page is visible and not merely created.
    EXPECT_NE(find(tabs[i].page), nullptr);
    EXPECT_EQ(window_->width(), 780);
    EXPECT_EQ(window_->height(), 600);
  }
  // Tab titles in order, left to right.
  double lastX = -1;
  for (const Tab &t : tabs) {
    QQuickItem *button = find(QStringLiteral("settingsTab:") + t.title);
    const double x = button->mapToScene(QPointF(0, 0)).x();
    EXPECT_GT(x, lastX) << t.title;
    lastX = x;
  }

  // Captions are text the mouse selects, and never markup.
  showTab("General");
  QQuickItem *caption = nullptr;
  // A std::function, because the lambda calls itself and needs a name to capture. It visits
  // parents before children and keeps the first read-only text it meets, which is the first
  // caption on the page.
  std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
    if (!caption && item->inherits("QQuickTextEdit") && item->property("readOnly").toBool()) caption = item;
    for (QQuickItem *c : item->childItems()) look(c);
  };
  look(find("generalSettings"));
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->property("selectByMouse").toBool());
  EXPECT_EQ(caption->property("textFormat").toInt(), int(Qt::PlainText));
  EXPECT_TRUE(caption->property("text").toString().startsWith("Accounts (without passwords)"));
}

TEST_F(SettingsWindow, GeneralSwitchesAndPickersAreStoredAsTheyChange) {
  struct Switch {
    const char *key;
  };
  // Each name serves three purposes: the Prefs property, the key in the settings file and the end
  // of the switch's object name. A new switch can be added here only if all three agree.
  const Switch switches[] = {{"menuBarEnabled"}, {"dockBadge"},     {"smartInbox"},     {"chatView"},
                             {"notchEnabled"},   {"notifications"}, {"notifyOnlyImportant"}, {"copyLoginCodes"},
                             {"quietWhileSharing"}, {"briefEnabled"}, {"liveSync"}};
  for (const Switch &s : switches) {
    SCOPED_TRACE(s.key);
    const QString name = QStringLiteral("switch:") + s.key;
    // The starting value is read and not assumed, so the test does not depend on defaults or on
    // what earlier tests left. The second click then returns each switch to this value.
    const bool before = Prefs::shared().property(s.key).toBool();
    ASSERT_EQ(checkedOf(name), before);
    click(name);
    EXPECT_EQ(stored(s.key).toBool(), !before);
    EXPECT_EQ(checkedOf(name), !before);
    click(name);
    EXPECT_EQ(stored(s.key).toBool(), before);
    EXPECT_EQ(checkedOf(name), before);
  }

  struct Pick {
    const char *key;
    int index;
    QVariant value;  // as the settings file holds it
  };
  // Swipe choices are stored as JSON strings, quotes included, while the hour is a plain number.
  // Hours start at 5, so index 0 is 5, index 3 is 8 and index 7 is 12.
  const Pick picks[] = {{"swipeLeft", 1, QString("\"trash\"")},   {"swipeLeft", 5, QString("\"none\"")},
                        {"swipeRight", 3, QString("\"star\"")},   {"swipeRight", 2, QString("\"read\"")},
                        {"briefHour", 0, 5},                     {"briefHour", 7, 12},
                        {"briefHour", 3, 8}};
  for (const Pick &p : picks) {
    SCOPED_TRACE(std::string(p.key) + " " + std::to_string(p.index));
    pick(p.key, p.index);
    const QVariant got = stored(p.key);
    // An INI file gives numbers back as text, so the hour is compared after conversion. The type
    // of the expected value selects the comparison.
    if (p.value.typeId() == QMetaType::Int) EXPECT_EQ(got.toInt(), p.value.toInt());
    else EXPECT_EQ(got.toString(), p.value.toString());
  }
  // The hour picker lists 5 to 12 in the locale's short time.
  QQuickItem *hours = find("picker:briefHour");
  ASSERT_NE(hours, nullptr);
  // The last hour picked above was index 3, so the button must show eight o'clock in the locale's
  // own format.
  EXPECT_TRUE(hours->property("text").toString().startsWith(QLocale().toString(QTime(8, 0), QLocale::ShortFormat)));
}

TEST_F(SettingsWindow, ASoundPlaysOnceWhenChosenAndNeverOnOpening) {
  Prefs::shared().setNewMailSound("Quirn");
  TearDown();
  // The spy is attached after the sound is set and the old window is gone, but before the new one
  // opens. It therefore counts what the opening itself plays: 0 at first, still 0 after None, 1
  // after Quirn, and still 1 when Quirn is picked again.
  QSignalSpy played(&MailSounds::shared(), &MailSounds::played);
  openFromTheGear();
  QTest::qWait(100);
  EXPECT_EQ(played.count(), 0) << "opening the window plays nothing";
  pick("newMailSound", 1);  // None
  EXPECT_EQ(stored("newMailSound").toString(), "None");
  EXPECT_EQ(played.count(), 0);
  pick("newMailSound", 0);  // Quirn
  EXPECT_EQ(stored("newMailSound").toString(), "Quirn");
  ASSERT_EQ(played.count(), 1);
  EXPECT_EQ(played.first().first().toString(), "Quirn");
  pick("newMailSound", 0);  // the same again: no change, no sound
  EXPECT_EQ(played.count(), 1);
}

TEST_F(SettingsWindow, PreviewWithAnEmptyInboxShowsNothing) {
  // A precondition, not the check itself: with mail in the inbox the preview would have something
  // to show. Asking for one message is enough to know.
  ASSERT_TRUE(MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 1).isEmpty());
  click("previewNotchButton");
  // The expectation is that nothing appears, so a panel needs some time in which it could have
  // appeared.
  QTest::qWait(100);
  EXPECT_FALSE(NewMailPresenter::shared().panelShown());
}

TEST_F(SettingsWindow, OpenAtLoginWritesThenRemovesTheAutostartEntry) {
  // Removed before the window is reopened, so that the switch starts from a state without an entry
  // whatever an earlier run left behind.
  QFile::remove(autostartFile());
  TearDown();
  openFromTheGear();
  QQuickItem *sw = waitFor("switch:atLogin");
  ASSERT_NE(sw, nullptr);
  // The switch stays disabled until its state is known. A click before that would do nothing and
  // the file check below would fail for the wrong reason.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sw->isEnabled(); }, 60000)) << "the desktop's answer never came";
  EXPECT_FALSE(QFile::exists(autostartFile())) << "opening changes nothing";
  EXPECT_FALSE(sw->property("checked").toBool());
  click("switch:atLogin");
  EXPECT_TRUE(QFile::exists(autostartFile()));
  QFile entry(autostartFile());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("Exec="));
  entry.close();
  click("switch:atLogin");
  EXPECT_FALSE(QFile::exists(autostartFile()));
}

TEST_F(SettingsWindow, LiveSyncGreysTheDailyBackupAndKeepsItsValue) {
  struct Case {
    const char *name;
    bool liveSync;
    bool backupEnabled;
  };
  // Sets the state of the first case, so that case needs no click; the next two each flip the
  // switch once. The loop compares before clicking, since a needless click would reverse the
  // state.
  Prefs::shared().setLiveSync(true);
  const Case cases[] = {{"live sync on", true, false}, {"live sync off", false, true}, {"on again", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (Prefs::shared().liveSync() != c.liveSync) click("switch:liveSync");
    EXPECT_EQ(stored("liveSync").toBool(), c.liveSync);
    QQuickItem *backup = find("switch:iCloudBackup");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->isEnabled(), c.backupEnabled);
    // Being greyed must not alter what the switch shows: it still follows the stored backup
    // preference, also while live sync overrides it.
    EXPECT_EQ(backup->property("checked").toBool(), Prefs::shared().iCloudBackup());
  }
}

TEST_F(SettingsWindow, RestoreCancelChangesNothingAndItsNamesArePlainText) {
  // A loopback server that counts every connection made to it.
  QTcpServer counting;
  // No port is given, so the system picks a free one, and the markup below is built from whichever
  // it chose.
  ASSERT_TRUE(counting.listen(QHostAddress::LocalHost));
  int requests = 0;
  QObject::connect(&counting, &QTcpServer::newConnection, [&] {
    // One signal can stand for several waiting connections, so the queue is emptied in a loop to
    // count them all.
    while (QTcpSocket *s = counting.nextPendingConnection()) {
      ++requests;
      s->close();
    }
  });
  // An image tag pointing at the counting server. Were this text ever drawn as rich text, loading
  // the image would open a connection and raise the count.
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(counting.serverPort());
  Account a;
  a.id = "restore-probe";
  a.email = markup + "@example.org";
  a.displayName = "Probe";
  // Disabled, so the account is listed in the alert without a sync being wanted for it.
  a.enabled = false;
  AccountStore::shared().append({a});

  click("backUpNowButton");
  QQuickItem *latest = waitFor("latestBackup");
  ASSERT_NE(latest, nullptr) << "no backup was written";
  EXPECT_TRUE(latest->property("text").toString().contains(u'\u00B7'));
  ASSERT_TRUE(find("restoreButton")->isEnabled());
  EXPECT_EQ(find("restoreButton")->property("text").toString(), QString::fromUtf8("Restore From Backup…"));
  EXPECT_EQ(find("switch:liveSync")->parentItem()->property("label").toString(), "Sync between my computers");
  EXPECT_EQ(find("switch:iCloudBackup")->parentItem()->property("label").toString(), "Daily backup to the backup folder");
  // This computer moves on from the backup: a restore would bring the old
  // text back, Cancel must not.
  const QString instructions = Prefs::shared().writingInstructions();
  Prefs::shared().setWritingInstructions("Typed after the backup");
  // Collected from the whole store and not only from the probe, since the alert must name every
  // account in store order.
  QStringList addresses;
  for (const Account &each : AccountStore::shared().accounts()) addresses << each.email;

  const QString path =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quirn/Quirn.conf");
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  // The file is compared byte by byte, which also catches a change to a key this test does not
  // know about. The edit to the writing instructions has to come before this snapshot, or it would
  // itself count as a difference.
  const QByteArray settingsBefore = before.readAll();
  before.close();
  // A copy taken by value, so it keeps the old list if the store changes.
  const QList<Account> accountsBefore = AccountStore::shared().accounts();

  click("restoreButton");
  QQuickItem *message = waitFor("restoreMessage");
  QQuickItem *text = waitFor("restoreText");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(message->property("text").toString(), "Restore from " + CloudBackup::computerName() + "?");
  EXPECT_EQ(text->property("text").toString(),
            "Brings back settings, labels, pinned people, sender rules, snoozes and these accounts: " +
                addresses.join(", ") + ". You'll enter each account's password once. Quirn restarts afterwards.");
  EXPECT_EQ(find("restoreConfirmButton")->property("text").toString(), "Restore");
  EXPECT_EQ(find("restoreCancelButton")->property("text").toString(), "Cancel");
  EXPECT_TRUE(text->property("text").toString().contains(markup + "@example.org")) << "shown literally";
  EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
  // Drawing the alert a few times loads nothing.
  for (int i = 0; i < 5; ++i) {
    (void)window_->grabWindow();
    // Gives the event loop time to deliver a connection, if the drawing caused one, before the
    // count is read.
    QTest::qWait(20);
  }
  EXPECT_EQ(requests, 0);
  shoot("restore-alert");

  click("restoreCancelButton");
  // The dialog may take a moment to close, so its disappearance is waited for before the files are
  // compared.
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("restoreMessage") == nullptr; }, 60000));
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), settingsBefore);
  EXPECT_EQ(AccountStore::shared().accounts(), accountsBefore);
  EXPECT_NE(windowNamed("settings"), nullptr) << "no restart";
  EXPECT_EQ(Prefs::shared().writingInstructions(), "Typed after the backup");
  Prefs::shared().setWritingInstructions(instructions);
  AccountStore::shared().remove(a.id);
}

TEST_F(SettingsWindow, AccountsShowTheirStateAndSwitchRemoveAndReorder) {
  QTcpServer counting;
  ASSERT_TRUE(counting.listen(QHostAddress::LocalHost));
  int requests = 0;
  QObject::connect(&counting, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *c = counting.nextPendingConnection()) {
      ++requests;
      c->close();
    }
  });
  AccountStore &store = AccountStore::shared();
  MailEngine &engine = MailEngine::shared();
  // Starts from an empty list, so that the order and the set of running accounts depend only on
  // the three probes added next.
  for (const QString &id : accountIDs()) store.remove(id);
  store.append({probeAccount("first", true), probeAccount("second", false), probeAccount("third", false)});
  // The first is listed as on but not running, so the states below are
  // the only ones it gets.
  // Its first pass fails (nothing listens), then it is stopped, so the
  // states below are the only ones it gets.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto it = engine.status().constFind("first");
        return it != engine.status().constEnd() && it->kind == MailEngine::SyncState::Kind::error;
      },
      60000));
  // Stopping may finish later than the call, so the wait that follows asks for both the status
  // entry and the running mark to be gone.
  engine.stopSync("first");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !engine.status().contains("first") && !engine.runningAccounts().contains("first"); }, 60000));
  showTab("Accounts");
  ASSERT_NE(waitFor("accountRow:first@example.org"), nullptr);

  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(counting.serverPort());
  // One time is used both for the idle state and for the expected label, so the two cannot differ
  // by a minute.
  const QDateTime at = QDateTime::currentDateTime();
  struct Status {
    const char *name;
    QString id;
    // Without a value no state is sent to the engine, and the row is checked as it stands.
    std::optional<MailEngine::SyncState> state;
    QString text;
    bool orange;
  };
  // The rows run in order and are not reset in between, so the case without an entry has to come
  // first. Text and colour have separate sources: the account that is off reads "Turned off" even
  // with a failed state, yet it is orange because that failure still decides the colour.
  const Status statuses[] = {
      {"no entry", "first", std::nullopt, QStringLiteral("\u2014"), false},
      {"syncing", "first", MailEngine::SyncState::syncing(), QStringLiteral("Syncing\u2026"), false},
      {"idle", "first", MailEngine::SyncState::idle(at),
       QStringLiteral("Up to date \u00B7 ") + QLocale().toString(at.time(), QLocale::ShortFormat), false},
      {"error shown as written", "first", MailEngine::SyncState::failed(markup), markup, true},
      {"off whatever the engine says", "second", MailEngine::SyncState::failed("refused"), "Turned off", true},
      {"off without an entry", "third", std::nullopt, "Turned off", false},
  };
  for (const Status &c : statuses) {
    SCOPED_TRACE(c.name);
    if (c.state) engine.updateSyncState(c.id, *c.state);
    QTest::qWait(20);
    const QString name = "accountStatus:" + c.id + "@example.org";
    EXPECT_EQ(textOf(name), c.text);
    ASSERT_NE(find(name), nullptr);
    EXPECT_EQ(find(name)->property("textFormat").toInt(), int(Qt::PlainText));
    // Compared with the alpha channel included, so a colour that differs only in opacity is told
    // apart.
    EXPECT_EQ(find(name)->property("color").value<QColor>().name(QColor::HexArgb),
              (c.orange ? ThemeBridge::shared().orange() : ThemeBridge::shared().secondary()).name(QColor::HexArgb));
    // Spaces become dashes for the file name, so "no entry" is saved as accounts-status-no-entry.
    shoot(QStringLiteral("accounts-status-") + QString::fromLatin1(c.name).replace(' ', '-'));
  }
  for (int i = 0; i < 5; ++i) {
    (void)window_->grabWindow();
    QTest::qWait(20);
  }
  EXPECT_EQ(requests, 0) << "an error text loaded something";

  // Switching on stores the account and starts it; off stops it.
  engine.stopSync("first");
  click("accountSwitch:second@example.org");
  EXPECT_TRUE(store.account("second")->enabled);
  // Memory, file and engine are checked one after another, because the switch has to reach all
  // three.
  EXPECT_EQ(accountField("second", "enabled"), "true");
  EXPECT_TRUE(engine.runningAccounts().contains("second"));
  EXPECT_NE(textOf("accountStatus:second@example.org"), "Turned off");
  click("accountSwitch:second@example.org");
  EXPECT_FALSE(store.account("second")->enabled);
  EXPECT_EQ(accountField("second", "enabled"), "false");
  EXPECT_FALSE(engine.runningAccounts().contains("second"));
  EXPECT_EQ(textOf("accountStatus:second@example.org"), "Turned off");

  // Dragging the first row onto the third puts it last; nothing starts.
  const QStringList running = engine.runningAccounts();
  QQuickItem *handle = find("accountHandle:first@example.org");
  QQuickItem *target = find("accountRow:third@example.org");
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(target, nullptr);
  const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  const QPoint to = target->mapToScene(QPointF(20, target->height() / 2)).toPoint();
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, from);
  // The halfway move gives the drag a step to begin on before the pointer reaches the target. A
  // press followed by a release on the spot would count as a click.
  QTest::mouseMove(window_, (from + to) / 2);
  QTest::mouseMove(window_, to);
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, to);
  // The new order is read only after the drop has been handled.
  QTest::qWait(50);
  QStringList order;
  for (const Account &a : store.accounts()) order << a.id;
  EXPECT_EQ(order, QStringList({"second", "third", "first"}));
  EXPECT_EQ(engine.runningAccounts(), running);

  // Removal asks first; Cancel keeps the account.
  click("accountRemove:third@example.org");
  EXPECT_EQ(textOf("removeAccountTitle"), "Remove third@example.org?");
  click("removeAccountCancel");
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("removeAccountTitle") == nullptr; }, 60000));
  EXPECT_TRUE(store.account("third").has_value());
  click("accountRemove:third@example.org");
  click("removeAccountConfirm");
  EXPECT_FALSE(store.account("third").has_value());
  // This is the helper's answer for an id that is not in the file, so the removal has reached the
  // disk.
  EXPECT_EQ(accountField("third", "id"), "missing");
  EXPECT_FALSE(engine.runningAccounts().contains("third"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("accountRow:third@example.org") == nullptr; }, 60000));
  for (const QString &id : accountIDs()) store.remove(id);
}

TEST_F(SettingsWindow, AccountDetailEditsAreStoredAsTheyAreTyped) {
  AccountStore &store = AccountStore::shared();
  for (const QString &id : accountIDs()) store.remove(id);
  // The account is off, so editing it brings no sync results into the test.
  store.append({probeAccount("detail", false)});
  showTab("Accounts");
  const QString e = "detail@example.org";
  ASSERT_NE(waitFor("signature:" + e), nullptr);

  // Typed key by key: the editor keeps what was typed, trailing space and
  // blank line included, while the list holds its escaped form.
  typeInto("signature:" + e, "Best,\n\nQ ");
  EXPECT_EQ(textOf("signature:" + e), "Best,\n\nQ ");
  // Each line break becomes a break tag and the trailing space is kept. The editor must not reload
  // its text from this form while the user types, or the caret and the space could be lost.
  EXPECT_EQ(accountField("detail", "signatureHTML"), "\"Best,<br><br>Q \"");

  struct Edit {
    const char *name;
    QString field;      // the object name's prefix
    QString typed;      // empty: the field is cleared
    QString key;        // in accounts.json
    QString stored;     // as json.dumps gives it
  };
  // The rows build on one account, each clearing its field first. A cleared signature is stored as
  // an empty string, while a cleared short name or reply signature is stored as null. The last row
  // leaves a bold Q as the signature, and later steps depend on it.
  const Edit edits[] = {
      {"escaped signature", "signature:", "a<b & c\nd", "signatureHTML", "\"a&lt;b &amp; c<br>d\""},
      {"quotes and greater-than", "signature:", "\"x\" > y", "signatureHTML", "\"&quot;x&quot; &gt; y\""},
      {"cleared signature", "signature:", "", "signatureHTML", "\"\""},
      {"short name", "shortName:", "Work", "nickname", "\"Work\""},
      {"cleared short name", "shortName:", "", "nickname", "null"},
      {"reply signature", "replySignature:", "Thanks & bye", "replySignatureHTML", "\"Thanks &amp; bye\""},
      {"cleared reply", "replySignature:", "", "replySignatureHTML", "null"},
      {"HTML as typed", "signatureHTML:", "<b>Q</b>", "signatureHTML", "\"<b>Q</b>\""},
  };
  for (const Edit &c : edits) {
    SCOPED_TRACE(c.name);
    clearField(c.field + e);
    // An empty text stands for the clearing alone, so nothing more is typed.
    if (!c.typed.isEmpty()) typeInto(c.field + e, c.typed);
    EXPECT_EQ(accountField("detail", c.key), c.stored);
  }
  // The HTML typed last shows, as text, in the editor above once focus moves.
  click("aliasName:" + e);
  EXPECT_EQ(textOf("signature:" + e), "Q");

  // Aliases: the button waits for an "@"; an empty name takes the account's.
  typeInto("aliasEmail:" + e, "  sales");
  EXPECT_FALSE(find("addAlias:" + e)->isEnabled());
  typeInto("aliasEmail:" + e, "@example.org ");
  ASSERT_TRUE(find("addAlias:" + e)->isEnabled());
  click("addAlias:" + e);
  // A copy of the account as it was right after the click, so the three checks see the same state.
  const Account stored = *store.account("detail");
  ASSERT_EQ(stored.aliases.size(), 1);
  EXPECT_EQ(stored.aliases.first().name, "Probe detail");
  EXPECT_EQ(stored.aliases.first().email, "sales@example.org");
  EXPECT_EQ(textOf("aliasEmail:" + e), "");
  click("removeAlias:Probe detail <sales@example.org>");
  EXPECT_TRUE(store.account("detail")->aliases.isEmpty());
  EXPECT_FALSE(store.account("detail")->enabled) << "detail edits never touch the switch";

  // A list file that cannot be written says so in the tab, and the next
  // write that succeeds clears it.
  const QString file = store.file();
  // The real file is moved aside and an empty directory takes its name, so writing the list fails
  // whatever rights the test runs with. The rename comes first because the name must be free for
  // the directory.
  ASSERT_TRUE(QFile::rename(file, file + ".kept"));
  ASSERT_TRUE(QDir().mkdir(file));
  EXPECT_EQ(find("accountsSaveError"), nullptr);
  typeInto("shortName:" + e, "Home");
  QQuickItem *error = waitFor("accountsSaveError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->property("text").toString(), "The account list could not be saved.");
  // The steps are undone in reverse: the directory has to go before the kept file can take its
  // name back.
  ASSERT_TRUE(QDir().rmdir(file));
  ASSERT_TRUE(QFile::rename(file + ".kept", file));
  // One more key is needed to cause another write. The stored result, Homes, also shows that the
  // text typed during the failure was kept in memory.
  typeInto("shortName:" + e, "s");
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("accountsSaveError") == nullptr; }, 60000));
  EXPECT_EQ(accountField("detail", "nickname"), "\"Homes\"");

  // The file gets the last typed text at once when the field is left or
  // the window closes, without waiting for the keys to pause.
  struct Leave {
    const char *name;
    QString field;
    QString typed;
    QString key;
    QString stored;
    std::function<void()> leave;
  };
  // The closing case must come last, since the window and its fields are gone afterwards. Both
  // expected values continue earlier ones: Homes plus Trip gives HomesTrip. The signature editor
  // shows the bold Q as a plain Q, so adding Z stores QZ without the bold markup.
  const Leave leaves[] = {
      {"focus moves on", "shortName:", "Trip", "nickname", "\"HomesTrip\"", [&] { click("aliasName:" + e); }},
      {"the window closes", "signature:", "Z", "signatureHTML", "\"QZ\"", [&] { window_->close(); }},
  };
  for (const Leave &c : leaves) {
    SCOPED_TRACE(c.name);
    typeInto(c.field + e, c.typed);
    // The write has to be pending at this point, otherwise the check after leaving would pass
    // without proving anything.
    EXPECT_TRUE(store.writePending()) << "typing holds the file back";
    c.leave();
    EXPECT_FALSE(store.writePending());
    // Read without waiting, because the file must already hold the text when leaving returns.
    EXPECT_EQ(accountField("detail", c.key, false), c.stored);
  }
  store.remove("detail");
}

TEST_F(SettingsWindow, PrivacyListsTrustedSendersAndFreesSpace) {
  QTcpServer counting;
  ASSERT_TRUE(counting.listen(QHostAddress::LocalHost));
  int requests = 0;
  QObject::connect(&counting, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *c = counting.nextPendingConnection()) {
      ++requests;
      c->close();
    }
  });
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(counting.serverPort());
  // Five entries: the same address twice, once more with a capital letter, another sender, and the
  // markup. Removing the first address should leave three.
  Prefs::shared().setTrustedImageSenders({"ann@example.org", "bob@example.org", "ann@example.org", "Ann@example.org",
                                          markup});
  // Blocking starts on, so the first click further down turns it off and the second turns it back
  // on.
  Prefs::shared().setBlockTrackers(true);

  // 250 MB of cached bodies (sparse files: the sizes count, not the disk),
  // each a minute older than the one before.
  const QString bodies = appSupportDirectory() + "/Bodies";
  QDir().mkpath(bodies);
  const QDateTime now = QDateTime::currentDateTime();
  // 25 files of 10,000,000 bytes make 250,000,000. The number is padded to two digits, so body-00
  // is the newest and body-24 is 24 minutes older.
  for (int i = 0; i < 25; ++i) {
    QFile f(QStringLiteral("%1/body-%2.eml").arg(bodies).arg(i, 2, 10, QChar('0')));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(10'000'000));
    // Set after the resize, because changing the size also updates the modification time.
    ASSERT_TRUE(f.setFileTime(now.addSecs(-60 * i), QFileDevice::FileModificationTime));
  }

  // The desktop's file manager: python3-dbusmock's object on a bus of the
  // test's own, logging the calls it gets.
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  // A fresh directory, so a line logged by an earlier run cannot satisfy the check.
  const QString calls = test::freshDir("file-manager") + "/calls.log";
  QProcess fileManager;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The address is changed for the child process only; this process keeps its own session bus.
  environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  fileManager.setProcessEnvironment(environment);
  fileManager.start(test::kPython, {"-m", "dbusmock", "--session", "-l", calls, "org.freedesktop.FileManager1",
                                    "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"});
  ASSERT_TRUE(fileManager.waitForStarted(60000));
  QDBusConnection setup = bus.connect("file-manager-setup");
  // A started process has not necessarily claimed its name yet. Adding the method before that
  // would find no receiver.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return setup.interface()->isServiceRegistered("org.freedesktop.FileManager1").value(); }, 60000));
  // Teaches the mock one method. The signature "ass" is a list of strings followed by one string;
  // the two empty strings mean that it returns nothing and runs no code, so a call is only logged.
  QDBusMessage add = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                    "org.freedesktop.DBus.Mock", "AddMethod");
  add << QString("org.freedesktop.FileManager1") << QString("ShowItems") << QString("ass") << QString()
      << QString();
  ASSERT_EQ(setup.call(add).type(), QDBusMessage::ReplyMessage);
  // Reads the whole log again at each call and gives an empty string while the file cannot be
  // opened, so it can be polled before anything is logged.
  const auto shown = [&calls] {
    QFile f(calls);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  // The bus is set on the class and not on one window, so it outlasts the window and has to be put
  // back at the end of the test.
  PrivacySettingsState::setBus(bus.connect("quirn-settings"));

  // The figure is measured for a fresh tab.
  TearDown();
  openFromTheGear();
  showTab("Privacy");
  QQuickItem *used = waitFor("storageUsed");
  ASSERT_NE(used, nullptr);
  QObject *state = find("privacySettings")->property("state").value<QObject *>();
  ASSERT_NE(state, nullptr);
  // While the state is busy the figure is not final, so it is read only after this wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->property("busy").toBool(); }, 60000));
  const qint64 before = state->property("used").toLongLong();
  // At least the cached bodies, and not exactly that, since other stored data may count towards
  // the figure.
  EXPECT_GE(before, 250'000'000);
  // Decimal units with one digit after the point, so 250,000,000 bytes reads as 250.0 MB in an
  // English locale.
  EXPECT_EQ(used->property("text").toString(), QLocale().formattedDataSize(before, 1, QLocale::DataSizeSIFormat));

  // Every identical entry goes at once; another letter case stays.
  ASSERT_NE(find("removeTrusted:" + markup), nullptr) << "the address is shown as text";
  for (int i = 0; i < 5; ++i) {
    (void)window_->grabWindow();
    QTest::qWait(20);
  }
  EXPECT_EQ(requests, 0);
  click("removeTrusted:ann@example.org");
  // The exact list is compared, which checks that both identical entries went, that the
  // capitalised one stayed and that the order was kept.
  EXPECT_EQ(stored("trustedImageSenders").toStringList(),
            QStringList({"bob@example.org", "Ann@example.org", markup}));
  click("switch:blockTrackers");
  EXPECT_FALSE(stored("blockTrackers").toBool());
  EXPECT_EQ(Prefs::shared().trustedImageSenders().size(), 3) << "turning blocking off keeps the list";
  click("switch:blockTrackers");

  click("freeUpSpaceButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->property("busy").toBool(); }, 60000));
  qint64 left = 0;
  // Added up from the directory itself, independently of the figure shown. To get from 250,000,000
  // to at most 200,000,000, at least five of the files have to go.
  for (const QFileInfo &f : QDir(bodies).entryInfoList(QDir::Files)) left += f.size();
  EXPECT_LE(left, 200'000'000);
  EXPECT_TRUE(QFile::exists(bodies + "/body-00.eml")) << "the newest stays";
  EXPECT_FALSE(QFile::exists(bodies + "/body-24.eml")) << "the oldest goes";
  // The figure must fall by exactly what was deleted. If 200,000,000 bytes are left, that is
  // 50,000,000 less than before.
  EXPECT_EQ(state->property("used").toLongLong(), before - (250'000'000 - left));

  click("showInFilesButton");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains("ShowItems"); }, 60000));
  // The log line: the method, then its URI list and start-up id.
  EXPECT_TRUE(shown().contains(
      QStringLiteral("ShowItems [\"%1\"] \"\"").arg(QUrl::fromLocalFile(appSupportDirectory()).toString())))
      << shown().toStdString();
  fileManager.terminate();
  // Asks politely, then forces the process to end. The second wait lets it finish before its
  // QProcess is destroyed.
  if (!fileManager.waitForFinished(10000)) fileManager.kill();
  fileManager.waitForFinished(10000);
  // The private bus belongs to this test, so the settings must not keep a connection to it for the
  // tests that follow.
  PrivacySettingsState::setBus(QDBusConnection::sessionBus());
  Prefs::shared().setTrustedImageSenders({});
  QDir(bodies).removeRecursively();
}

TEST_F(SettingsWindow, WritingSendingChoicesAndTemplates) {
  MailTemplate first;
  first.id = QUuid::createUuid();
  first.name = "Thanks";
  first.body = "Thank you!";
  MailTemplate second;
  second.id = QUuid::createUuid();
  second.name = "Later";
  Prefs::shared().setTemplates({first, second});
  // One below the upper limit, so the first press reaches 30 and the second shows that it stops
  // there.
  Prefs::shared().setReminderDays(29);
  showTab("Writing");
  ASSERT_NE(waitFor("templateName:1"), nullptr);

  struct Pick {
    int index;
    qint64 seconds;
  };
  // The indexes 0 to 4 stand for 0, 5, 10, 20 and 30 seconds. Each pick differs from the one
  // before, so each must cause a new write.
  for (const Pick p : {Pick{0, 0}, Pick{3, 20}, Pick{4, 30}, Pick{1, 5}, Pick{2, 10}}) {
    SCOPED_TRACE(p.index);
    pick("undoSendSeconds", p.index);
    EXPECT_EQ(stored("undoSendSeconds").toLongLong(), p.seconds);
  }
  // The reminder counts 1 to 30 and no further.
  click("reminderMore");
  EXPECT_EQ(stored("reminderDays").toLongLong(), 30);
  EXPECT_EQ(textOf("reminderTitle"), "Remind me if no reply after 30 days");
  click("reminderMore");
  EXPECT_EQ(stored("reminderDays").toLongLong(), 30);
  // One above the lower limit: the first press gives 1, and the second finds the button disabled
  // and changes nothing.
  Prefs::shared().setReminderDays(2);
  click("reminderLess");
  click("reminderLess");
  EXPECT_EQ(stored("reminderDays").toLongLong(), 1);
  EXPECT_FALSE(find("reminderLess")->isEnabled());

  struct Step {
    const char *name;
    const char *open;    // the button that opens the editor
    const char *typed;   // typed over the name; null keeps it
    const char *close;   // templateSave or templateCancel
    QStringList after;
  };
  // The steps build on each other, and each list is the full result so far. A cancelled step
  // repeats the list before it, and "Never" must not show up anywhere. Removal has no closing
  // button because it opens no editor.
  const Step steps[] = {
      {"new then cancel", "newTemplateButton", nullptr, "templateCancel", {"Thanks", "Later"}},
      {"new then save", "newTemplateButton", nullptr, "templateSave", {"Thanks", "Later", "New template"}},
      {"edit keeps its place", "templateEdit:0", "Thanks a lot", "templateSave", {"Thanks a lot", "Later", "New template"}},
      {"edit then cancel", "templateEdit:1", "Never", "templateCancel", {"Thanks a lot", "Later", "New template"}},
      {"remove", "templateRemove:1", nullptr, nullptr, {"Thanks a lot", "New template"}},
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(st.name);
    click(st.open);
    if (st.close) {
      ASSERT_NE(waitFor("templateNameField"), nullptr);
      // The loop variable is a reference into the table, so comparing addresses picks out the
      // first step and one picture is enough.
      if (&st == &steps[0]) shoot("template-editor");
      if (QString(st.open) == "newTemplateButton") {
        EXPECT_EQ(textOf("templateNameField"), "New template");
        EXPECT_EQ(textOf("templateBodyField"), "Hi {first_name},\n\n");
      }
      if (st.typed) {
        click("templateNameField");
        // Selects the old name so that the typed one replaces it and is not added to it.
        QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : QString(st.typed)) QTest::keyClick(window_, ch.toLatin1());
      }
      click(st.close);
      EXPECT_TRUE(QTest::qWaitFor([&] { return find("templateNameField") == nullptr; }, 60000));
      EXPECT_FALSE(find("writingSettings")->property("state").value<QObject *>()->property("editorOpen").toBool());
    }
    // The file is checked first and then the rows on screen, so a list that is saved but not
    // redrawn is noticed too.
    EXPECT_EQ(storedTemplateNames(), st.after);
    for (int i = 0; i < st.after.size(); ++i) EXPECT_EQ(textOf(QStringLiteral("templateName:%1").arg(i)), st.after[i]);
  }
  EXPECT_EQ(Prefs::shared().templates().first().id, first.id) << "the edited template kept its id";
  EXPECT_EQ(Prefs::shared().templates().first().body, "Thank you!");
}

TEST_F(SettingsWindow, ShortcutsRecordUnbindAndFollowTheStyle) {
  Prefs::shared().setShortcutPreset(ShortcutPreset::gmail);
  // With no recorded keys, each cap shows the style's own key, which is what the resets below have
  // to bring back.
  Prefs::shared().setCustomShortcuts({});
  showTab("Shortcuts");
  ASSERT_NE(waitFor("keyCap:archive"), nullptr);
  QObject *state = find("shortcutSettings")->property("state").value<QObject *>();
  ASSERT_NE(state, nullptr);
  // Reads the key from the first child of the cap. The placeholder text differs from the dash that
  // stands for an unbound action, so a missing cap is not taken for an unbound one.
  auto capText = [&](const QString &raw) {
    QQuickItem *cap = find("keyCap:" + raw);
    if (!cap || cap->childItems().isEmpty()) return QStringLiteral("(no cap)");
    return cap->childItems().first()->property("key").toString();
  };
  // Waits until the recorder has the focus, since a key sent earlier would go to another item. It
  // returns false on a timeout, so callers assert the result.
  auto startRecording = [&](const QString &raw) {
    click("keyCap:" + raw);
    QQuickItem *catcher = nullptr;
    return QTest::qWaitFor(
        [&] { return (catcher = find("keyRecorder:" + raw)) && catcher->hasActiveFocus(); }, 60000);
  };
  // Remembered and not written into the test, so the later comparisons hold whichever key the
  // style gives this action.
  const QString archiveKey = capText("archive");
  EXPECT_NE(archiveKey, "\u2014");

  struct Press {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    char typed;         // a character typed instead of the key, when set
    bool ends;          // the recording ends with this press
    QString stored;     // then what archive holds
  };
  // The first five presses belong to one recording: Shift, Ctrl, Left and F5 are ignored, and the
  // letter x ends it. Escape and the capital E each start a recording of their own.
  const Press presses[] = {
      {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, 0, false, {}},
      {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, 0, false, {}},
      {"Left", Qt::Key_Left, Qt::NoModifier, 0, false, {}},
      {"F5", Qt::Key_F5, Qt::NoModifier, 0, false, {}},
      {"a letter", Qt::Key_X, Qt::NoModifier, 'x', true, "x"},
      {"Escape unbinds", Qt::Key_Escape, Qt::NoModifier, 0, true, ""},
      {"a capital", Qt::Key_E, Qt::NoModifier, 'E', true, "E"},
  };
  bool recording = false;
  for (const Press &p : presses) {
    SCOPED_TRACE(p.name);
    if (!recording) ASSERT_TRUE(startRecording("archive"));
    recording = true;
    const QJsonObject before = storedShortcuts();
    // A character is sent as such so that its case is kept; this is how E is recorded as a
    // capital. Keys without a character go by key code and modifiers.
    if (p.typed) QTest::keyClick(window_, p.typed);
    else QTest::keyClick(window_, p.key, p.modifiers);
    QTest::qWait(20);
    if (!p.ends) {
      EXPECT_EQ(state->property("recording").toString(), "archive");
      EXPECT_NE(find("pressAKey:archive"), nullptr);
      if (&p == &presses[0]) shoot("shortcuts-recording");
      EXPECT_EQ(storedShortcuts(), before);
      continue;
    }
    recording = false;
    EXPECT_EQ(state->property("recording").toString(), "");
    // An unbound action is present with an empty string, while an absent one falls back to the
    // style's key. Presence is therefore checked apart from the value.
    ASSERT_TRUE(storedShortcuts().contains("archive"));
    EXPECT_EQ(storedShortcuts().value("archive").toString(), p.stored);
    EXPECT_EQ(capText("archive"), p.stored.isEmpty() ? QStringLiteral("\u2014") : p.stored);
  }

  // A second key cap takes the recording; the first keeps its key.
  ASSERT_TRUE(startRecording("archive"));
  ASSERT_TRUE(startRecording("reply"));
  EXPECT_EQ(find("pressAKey:archive"), nullptr);
  EXPECT_EQ(capText("archive"), "E");
  QTest::keyClick(window_, 'E');
  EXPECT_EQ(storedShortcuts().value("reply").toString(), "E");
  EXPECT_EQ(storedShortcuts().value("archive").toString(), "E") << "two actions may share a key";

  // Another style drops every recorded key; its reset names it.
  pick("shortcutPreset", 2);
  EXPECT_EQ(stored("shortcutPreset").toString(), "\"appleMail\"");
  EXPECT_TRUE(storedShortcuts().isEmpty());
  EXPECT_EQ(textOf("resetShortcutsButton"), "Reset to Apple Mail Defaults");
  // The Apple Mail style gives none of these four actions a key, so with the recorded ones dropped
  // each cap shows the dash.
  for (const QString raw : {"archive", "reply", "next", "other"}) EXPECT_EQ(capText(raw), "\u2014") << raw.toStdString();
  pick("shortcutPreset", 0);
  EXPECT_EQ(capText("archive"), archiveKey) << "the style's own key is back";
  // Unbinds the action so that the reset has a recorded entry to remove.
  ASSERT_TRUE(startRecording("archive"));
  QTest::keyClick(window_, Qt::Key_Escape);
  EXPECT_EQ(capText("archive"), "\u2014");
  click("resetShortcutsButton");
  EXPECT_TRUE(storedShortcuts().isEmpty());
  EXPECT_EQ(capText("archive"), archiveKey);
}

TEST_F(SettingsWindow, AppearanceThemesColoursAndTextSizes) {
  showTab("Appearance");
  ASSERT_NE(waitFor("swatch:system"), nullptr);
  QObject *state = find("appearanceSettings")->property("state").value<QObject *>();
  ASSERT_NE(state, nullptr);
  const QList<ColorTheme> &themes = ColorTheme::presets();
  // Fatal, because the row arithmetic and the theme picked by index below depend on the list.
  ASSERT_EQ(themes.size(), 8);
  EXPECT_NE(waitFor("cell-classic"), nullptr) << "the launcher icon designs are listed";

  // Four swatches to a row, in the stored order.
  for (int i = 0; i < themes.size(); ++i) {
    SCOPED_TRACE(themes[i].id.toStdString());
    QQuickItem *s = find("swatch:" + themes[i].id);
    ASSERT_NE(s, nullptr);
    // Subtracting the remainder gives the first swatch of the row: for i = 6 that is 6 - 2 = 4.
    // Equal heights mean the same row, and rounding absorbs fractions of a pixel.
    QQuickItem *first = find("swatch:" + themes[i - i % 4].id);
    EXPECT_EQ(qRound(s->mapToScene({0, 0}).y()), qRound(first->mapToScene({0, 0}).y()));
  }

  // A swatch after a custom colour: the colour goes, the theme applies.
  const ColorTheme &chosen = themes.at(3);
  // Calls the page's state by name through Qt's meta-object system, so no colour dialog has to be
  // driven. The assertion also fails if no such method can be called.
  ASSERT_TRUE(QMetaObject::invokeMethod(state, "setColour", Q_ARG(QString, "rail"),
                                        Q_ARG(QColor, QColor(0x12, 0x34, 0x56, 0x80))));
  EXPECT_EQ(stored("customRailHex").toString(), "#123456") << "the opacity is dropped";
  click("swatch:" + chosen.id);
  EXPECT_EQ(stored("colorTheme").toString(), chosen.id);
  // The key must be gone from the file, not merely empty.
  EXPECT_FALSE(stored("customRailHex").isValid());
  EXPECT_EQ(stored("accentHex").toString(), chosen.accent);
  EXPECT_TRUE(find("swatch:" + chosen.id)->property("marked").toBool());

  // Reset: the theme's accent again; an unknown theme resets to "system".
  ASSERT_TRUE(QMetaObject::invokeMethod(state, "setColour", Q_ARG(QString, "accent"), Q_ARG(QColor, QColor("#FF0000"))));
  EXPECT_EQ(stored("accentHex").toString(), "#FF0000");
  click("resetThemeColours");
  EXPECT_EQ(stored("accentHex").toString(), chosen.accent);
  Prefs::shared().setColorTheme("no-such-theme");
  // Lets the swatches follow the preference that was changed behind the page's back, before their
  // marks are read.
  QTest::qWait(20);
  for (const ColorTheme &t : themes) EXPECT_FALSE(find("swatch:" + t.id)->property("marked").toBool()) << t.id.toStdString();
  click("resetThemeColours");
  EXPECT_EQ(stored("colorTheme").toString(), "system");
  EXPECT_EQ(stored("accentHex").toString(), ColorTheme::preset("system").accent);

  // The pickers store their case names.
  pick("appearance", 2);
  // Stored as a JSON string, so the quotes are part of the value. The theme id and the accent
  // above are stored without them.
  EXPECT_EQ(stored("appearance").toString(), "\"dark\"");
  pick("appearance", 1);
  EXPECT_EQ(stored("appearance").toString(), "\"light\"");
  pick("density", 0);
  EXPECT_EQ(stored("density").toString(), "\"compact\"");
  pick("density", 1);

  // Each step of the sliders: the percent rounds, the stored value is the
  // step itself to the hundredth.
  struct Slider {
    const char *key;
    double from, to;
  };
  for (const Slider sl : {Slider{"emailTextScale", 0.8, 1.5}, Slider{"textScale", 0.85, 1.35}}) {
    SCOPED_TRACE(sl.key);
    // Starts at the low end, so that k counts the presses made so far.
    Prefs::shared().setProperty(sl.key, sl.from);
    QQuickItem *slider = waitFor(QStringLiteral("slider:") + sl.key);
    ASSERT_NE(slider, nullptr);
    click(QStringLiteral("percent:") + sl.key);  // brings the row into view
    // The click above landed on the percent label, so the slider is given the focus itself; the
    // arrow keys would not reach it otherwise.
    slider->forceActiveFocus();
    // Rounded because the division is not exact in floating point. The ranges give 14 steps for
    // the first slider and 10 for the second.
    const int steps = qRound((sl.to - sl.from) / 0.05);
    // The key is pressed at the end of each round, so round k checks the value after k presses.
    // The extra round shows that one press too many stays at the top.
    for (int k = 0; k <= steps + 1; ++k) {
      // For the first slider k = 3 gives 0.8 + 0.15, rounded to 0.95 and shown as 95%. At k = 15
      // the sum is 1.55, and the limit holds it at 1.5.
      const double want = std::min(sl.to, std::round((sl.from + 0.05 * k) * 100) / 100);
      SCOPED_TRACE(want);
      EXPECT_DOUBLE_EQ(stored(sl.key).toDouble(), k == 0 ? sl.from : want);
      EXPECT_EQ(textOf(QStringLiteral("percent:") + sl.key), QString::number(qRound(want * 100)) + "%");
      QTest::keyClick(window_, Qt::Key_Right);
      QTest::qWait(10);
    }
  }
  Prefs::shared().setTextScale(1.0);
  Prefs::shared().setEmailTextScale(1.0);
  Prefs::shared().setAppearance(AppearanceMode::light);
}

// A long list of blocked senders is shown in a list of its own that makes
// only the rows in sight: its last entry is reached by scrolling and its
// Unblock reaches the store.
TEST_F(SettingsWindow, ALongBlockedListScrollsToItsLastEntryAndUnblocksIt) {
  MailEngine &engine = MailEngine::shared();
  constexpr int kBlocked = 500;
  for (int i = 0; i < kBlocked; ++i)
    ASSERT_TRUE(engine.store().block(QStringLiteral("blocked%1@example.net").arg(i, 3, 10, QLatin1Char('0')),
                                     std::nullopt));
  // The addresses were put straight into the store, so the engine is asked to pass the change on
  // before the list's count is awaited.
  engine.scheduleChange();
  showTab("Rules");
  QQuickItem *list = waitFor("blockedList");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == kBlocked; }, 60000))
      << list->property("count").toInt();
  // The limit keeps 500 rows from fitting, so reaching the last one really needs scrolling.
  EXPECT_LE(list->height(), 300);
  // Taken from the store's own order, since the order in which the addresses were added need not
  // be the order in which they are listed.
  const QString first = engine.store().blockedSenders().first().second;
  const QString last = engine.store().blockedSenders().last().second;
  ASSERT_NE(first, last);
  ASSERT_TRUE(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
  QQuickItem *row = waitFor("blockedRow:" + last);
  ASSERT_NE(row, nullptr);
  QTest::qWait(100);  // the list lays its rows out at its next polish
  // Searched inside the row, because the button's object name does not tell rows apart and a
  // search of the whole window would return the first one it meets.
  QQuickItem *unblock = findIn(row, "unblockButton");
  ASSERT_NE(unblock, nullptr);
  // The button must lie inside the visible part of the list. Outside it the click would hit
  // something else, and the failure would look like a broken Unblock.
  const QRectF inList = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
  const QPointF at = unblock->mapToScene(QPointF(unblock->width() / 2, unblock->height() / 2));
  ASSERT_TRUE(inList.contains(at)) << at.x() << "," << at.y() << " outside the list at " << inList.y() << "+"
                                   << inList.height();
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, at.toPoint());
  // Asks the store and not the list on screen, so a row that merely vanished would not pass.
  const auto listed = [&](const QString &address) {
    for (const auto &b : engine.store().blockedSenders())
      if (b.second == address) return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(last); }, 60000));
  // Shows that only the clicked entry was removed and not the whole list.
  EXPECT_TRUE(listed(first));
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == kBlocked - 1; }, 60000));
  // Clears the store for later tests. The loop also covers the address that the click has already
  // unblocked.
  for (int i = 0; i < kBlocked; ++i) engine.store().unblock(QStringLiteral("blocked%1@example.net").arg(i, 3, 10, QLatin1Char('0')));
  engine.scheduleChange();
}

}  // namespace

