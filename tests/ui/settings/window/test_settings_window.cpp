// The settings window of the running program, opened by the sidebar's gear:
// its nine tabs, and the General tab driven by mouse clicks, each setting
// read back from the settings file that the next start reads.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "engine/mail_engine.h"
#include "integration/mail_sounds.h"
#include "integration/new_mail_presenter.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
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

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

QQuickWindow *windowNamed(const QString &name) {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) return q;
  return nullptr;
}

// What the settings file holds for `key` now, read afresh from the disk.
QVariant stored(const QString &key) {
  const QString path =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quirn/Quirn.conf");
  return QSettings(path, QSettings::IniFormat).value(key);
}

QString autostartFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/quirn.desktop");
}

class SettingsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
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
  }

  void SetUp() override {
    AppState::shared().setShowOnboarding(false);
    openFromTheGear();
  }
  void TearDown() override {
    if (QQuickWindow *w = windowNamed("settings")) {
      QPointer<QQuickWindow> gone = w;
      w->close();
      (void)QTest::qWaitFor([&] { return gone.isNull(); }, 60000);
    }
  }

  // The way a user opens it: the gear at the foot of the account strip.
  void openFromTheGear() {
    QQuickWindow *main = delegate_->mainWindow()->window();
    QQuickItem *gear = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (gear = findIn(main->contentItem(), "stripSettings")) != nullptr; },
                                60000));
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier,
                      gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window_ = windowNamed("settings")) != nullptr; }, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  QQuickItem *find(const QString &name) {
    QQuickItem *hit = findIn(window_->contentItem(), name);
    // Popups and dialogs live in the window's overlay.
    if (!hit && window_->property("overlay").isValid())
      hit = findIn(window_->property("overlay").value<QQuickItem *>(), name);
    return hit;
  }
  QQuickItem *waitFor(const QString &name) {
    QQuickItem *item = nullptr;
    (void)QTest::qWaitFor([&] { return (item = find(name)) != nullptr; }, 60000);
    return item;
  }
  void click(const QString &name) {
    QQuickItem *item = waitFor(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // A control inside a scrolled page is brought into view first.
    if (auto *flick = scrollerOf(item)) ensureVisible(flick, item);
    QTest::qWait(20);
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QTest::qWait(20);
  }
  static QQuickItem *scrollerOf(QQuickItem *item) {
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem())
      if (p->inherits("QQuickFlickable")) return p;
    return nullptr;
  }
  static void ensureVisible(QQuickItem *flick, QQuickItem *item) {
    QQuickItem *content = flick->property("contentItem").value<QQuickItem *>();
    if (!content) return;
    const QPointF top = item->mapToItem(content, QPointF(0, 0));
    const double view = flick->height();
    const double y = flick->property("contentY").toDouble();
    if (top.y() < y || top.y() + item->height() > y + view)
      flick->setProperty("contentY", qMax(0.0, top.y() - view / 3));
    QTest::qWait(20);
  }
  void showTab(const QString &title) { click("settingsTab:" + title); }
  void pick(const QString &key, int index) {
    click("picker:" + key);
    click(QStringLiteral("choice:%1:%2").arg(key).arg(index));
  }
  bool checkedOf(const QString &name) { return find(name) && find(name)->property("checked").toBool(); }

  static AppDelegate *delegate_;
  QQuickWindow *window_ = nullptr;
};

AppDelegate *SettingsWindow::delegate_ = nullptr;

TEST_F(SettingsWindow, NineTabsInAFixedWindowEachShowingItsPage) {
  EXPECT_EQ(window_->width(), 780);
  EXPECT_EQ(window_->height(), 600);
  EXPECT_EQ(window_->minimumSize(), QSize(780, 600));
  EXPECT_EQ(window_->maximumSize(), QSize(780, 600));
  // A second request raises the same window.
  AppState::shared().openSettings()();
  QTest::qWait(50);
  int open = 0;
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (w->objectName() == "settings" && w->isVisible()) ++open;
  EXPECT_EQ(open, 1);

  struct Tab {
    const char *title;
    const char *page;  // an item only that tab shows
  };
  const Tab tabs[] = {{"General", "generalSettings"}, {"Accounts", "settingsPending"}, {"Writing", "settingsPending"},
                      {"AI", "settingsPending"},       {"Rules", "rulesSettings"},      {"Sidebar", "sidebarSettings"},
                      {"Shortcuts", "settingsPending"}, {"Appearance", "settingsPending"},
                      {"Privacy", "settingsPending"}};
  for (int i = 0; i < int(std::size(tabs)); ++i) {
    SCOPED_TRACE(tabs[i].title);
    QQuickItem *button = find(QStringLiteral("settingsTab:") + tabs[i].title);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), tabs[i].title);
    showTab(tabs[i].title);
    EXPECT_EQ(window_->property("currentTab").toInt(), i);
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
  const Switch switches[] = {{"menuBarEnabled"}, {"dockBadge"},     {"smartInbox"},     {"chatView"},
                             {"notchEnabled"},   {"notifications"}, {"notifyOnlyImportant"}, {"copyLoginCodes"},
                             {"quietWhileSharing"}, {"briefEnabled"}, {"liveSync"}};
  for (const Switch &s : switches) {
    SCOPED_TRACE(s.key);
    const QString name = QStringLiteral("switch:") + s.key;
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
  const Pick picks[] = {{"swipeLeft", 1, QString("\"trash\"")},   {"swipeLeft", 5, QString("\"none\"")},
                        {"swipeRight", 3, QString("\"star\"")},   {"swipeRight", 2, QString("\"read\"")},
                        {"briefHour", 0, 5},                     {"briefHour", 7, 12},
                        {"briefHour", 3, 8}};
  for (const Pick &p : picks) {
    SCOPED_TRACE(std::string(p.key) + " " + std::to_string(p.index));
    pick(p.key, p.index);
    const QVariant got = stored(p.key);
    if (p.value.typeId() == QMetaType::Int) EXPECT_EQ(got.toInt(), p.value.toInt());
    else EXPECT_EQ(got.toString(), p.value.toString());
  }
  // The hour picker lists 5 to 12 in the locale's short time.
  QQuickItem *hours = find("picker:briefHour");
  ASSERT_NE(hours, nullptr);
  EXPECT_TRUE(hours->property("text").toString().startsWith(QLocale().toString(QTime(8, 0), QLocale::ShortFormat)));
}

TEST_F(SettingsWindow, ASoundPlaysOnceWhenChosenAndNeverOnOpening) {
  Prefs::shared().setNewMailSound("Quirn");
  TearDown();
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
  ASSERT_TRUE(MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 1).isEmpty());
  click("previewNotchButton");
  QTest::qWait(100);
  EXPECT_FALSE(NewMailPresenter::shared().panelShown());
}

TEST_F(SettingsWindow, OpenAtLoginWritesThenRemovesTheAutostartEntry) {
  QFile::remove(autostartFile());
  TearDown();
  openFromTheGear();
  QQuickItem *sw = waitFor("switch:atLogin");
  ASSERT_NE(sw, nullptr);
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
  const Case cases[] = {{"live sync on", true, false}, {"live sync off", false, true}, {"on again", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (Prefs::shared().liveSync() != c.liveSync) click("switch:liveSync");
    EXPECT_EQ(stored("liveSync").toBool(), c.liveSync);
    QQuickItem *backup = find("switch:iCloudBackup");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->isEnabled(), c.backupEnabled);
    EXPECT_EQ(backup->property("checked").toBool(), Prefs::shared().iCloudBackup());
  }
}

TEST_F(SettingsWindow, RestoreCancelChangesNothingAndItsNamesArePlainText) {
  // A loopback server that counts every connection made to it.
  QTcpServer counting;
  ASSERT_TRUE(counting.listen(QHostAddress::LocalHost));
  int requests = 0;
  QObject::connect(&counting, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = counting.nextPendingConnection()) {
      ++requests;
      s->close();
    }
  });
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(counting.serverPort());
  Account a;
  a.id = "restore-probe";
  a.email = markup + "@example.org";
  a.displayName = "Probe";
  a.enabled = false;
  AccountStore::shared().append({a});

  click("backUpNowButton");
  QQuickItem *latest = waitFor("latestBackup");
  ASSERT_NE(latest, nullptr) << "no backup was written";
  EXPECT_TRUE(latest->property("text").toString().contains(u'\u00B7'));
  ASSERT_TRUE(find("restoreButton")->isEnabled());

  const QString path =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quirn/Quirn.conf");
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray settingsBefore = before.readAll();
  before.close();
  const QList<Account> accountsBefore = AccountStore::shared().accounts();

  click("restoreButton");
  QQuickItem *message = waitFor("restoreMessage");
  QQuickItem *text = waitFor("restoreText");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(message->property("text").toString().startsWith("Restore from "));
  EXPECT_TRUE(text->property("text").toString().contains(markup + "@example.org")) << "shown literally";
  EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
  // Drawing the alert a few times loads nothing.
  for (int i = 0; i < 5; ++i) {
    (void)window_->grabWindow();
    QTest::qWait(20);
  }
  EXPECT_EQ(requests, 0);

  click("restoreCancelButton");
  EXPECT_TRUE(QTest::qWaitFor([&] { return find("restoreMessage") == nullptr; }, 60000));
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), settingsBefore);
  EXPECT_EQ(AccountStore::shared().accounts(), accountsBefore);
  EXPECT_NE(windowNamed("settings"), nullptr) << "no restart";
  AccountStore::shared().remove(a.id);
}

}  // namespace
