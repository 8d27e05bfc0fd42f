// The windows the shell opens: conversation windows (one per thread, showing
// the thread's last message or saying it is gone), the settings window, and
// the opener's callbacks, which exist only once the main window appeared.
#include "app/thread_window_state.h"
#include "app/window_opener.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_bridge.h"

#include <QDir>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quirn;

namespace {

// Goes through all top-level windows of the application, hidden ones too, so a count of one means
// that no second window exists at all.
QList<QQuickWindow *> windowsNamed(const QString &name) {
  QList<QQuickWindow *> out;
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name) out << q;
  return out;
}

// Walks the visual tree through childItems, which can differ from QObject ownership. A null root
// gives null, so callers check only the result.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findItem(child, name)) return hit;
  return nullptr;
}

QString shotDir() {
  const QString dir = test::binaryDir() + "/tests/app/screenshots";
  QDir().mkpath(dir);
  return dir;
}

// Runs the event loop for about 100 ms in five short waits. It serves where deferred work must
// finish but there is no single condition to wait for, such as showing that nothing opened.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

// Gives each test its own store, engine and AppState, so the counts of windows and signals start
// afresh. Only Prefs is the shared instance.
class Windows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Tests close windows on purpose; without this, closing the last one would ask the application
    // to quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }

  void SetUp() override {
    // The counter names a new directory for each test, windows-1, then windows-2, so no test sees
    // another's messages.
    static int n = 0;
    store = std::make_unique<MailStore>(test::freshDir(QString("windows-%1").arg(++n)) + "/mail.sqlite");
    engine = std::make_unique<MailEngine>();
    // The engine gets a bare pointer, so the store must outlive it.
    engine->setStore(store.get());
    app = std::make_unique<AppState>(Prefs::shared());
  }

  void TearDown() override {
    // The opener was built on the main window's QML engine, root context and window, so it has to
    // go first.
    opener.reset();
    main.reset();
  }

  // The real main window over this test's engine, with the opener on it.
  void openMain() {
    // Tests that need messages call put before this, so the window starts over a filled store.
    main = std::make_unique<MainWindow>(*app, *engine, Prefs::shared());
    ASSERT_TRUE(main->open());
    opener = std::make_unique<WindowOpener>(main->qml(), main->qml().rootContext(), main->window(), *app, *engine);
  }

  // The ids are built from folder and uid, so a new uid makes a new message, and messages with the
  // same thread string form one conversation. A larger minutesAgo means an older message.
  MailMessage put(const QString &thread, qint64 uid, const QString &subject, int minutesAgo,
                  const QString &folder = "INBOX") {
    MailMessage m;
    m.account = "acct1";
    m.folder = folder;
    m.uid = uid;
    m.id = m.account + "|" + folder + "|" + QString::number(uid);
    m.messageID = QString("<%1@example.test>").arg(uid);
    m.threadID = thread;
    m.subject = subject;
    m.from = Address{QString("Carol"), "carol@example.test"};
    m.date = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    m.folderRole = FolderRole::inbox;
    store->upsertMessages(m);
    return m;
  }

  // Members are destroyed in reverse order: AppState first, then the engine, then the store it
  // points to. Moving the store below the engine would turn that round.
  std::unique_ptr<MailStore> store;
  std::unique_ptr<MailEngine> engine;
  std::unique_ptr<AppState> app;
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<WindowOpener> opener;
};

// Opens one window per case and leaves them all open, so the last check can count them.
TEST_F(Windows, ConversationWindowShowsTheLastMessageOrSaysItIsGone) {
  put("trip", 1, "Trip to Lisbon", 90);
  put("trip", 2, "Re: Trip to Lisbon", 30);
  put("trip", 3, "Re: Re: Trip to Lisbon", 10);
  put("quiet", 4, "", 5);
  put("single", 5, "Invoice", 50);
  openMain();

  struct Case {
    const char *name;
    QString thread;
    bool found;
    QString title;
    QString messageID;
  };
  // In "trip" uid 3 is only 10 minutes old, against 90 and 30 for the others, so its subject
  // becomes the title and its id the messageID. An unknown or empty thread id still opens a
  // window, with a general title and an empty messageID.
  const QList<Case> cases = {
      {"several messages: the last one listed", "trip", true, "Re: Re: Trip to Lisbon", "acct1|INBOX|3"},
      {"one message", "single", true, "Invoice", "acct1|INBOX|5"},
      {"no subject", "quiet", true, "(No subject)", "acct1|INBOX|4"},
      {"a thread that is not there", "nowhere", false, "Conversation", ""},
      {"no thread id at all", "", false, "Conversation", ""},
  };
  for (const Case &c : cases) {
    // The first call returns the callback stored in AppState, and the second pair of parentheses
    // runs it.
    app->openThreadWindow()(c.thread);
    settle();
    QQuickWindow *w = opener->threadWindow(c.thread);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_TRUE(w->isVisible()) << c.name;
    EXPECT_EQ(w->objectName(), "thread") << c.name;
    EXPECT_EQ(w->title(), c.title) << c.name;
    EXPECT_EQ(w->width(), 760) << c.name;
    EXPECT_EQ(w->height(), 820) << c.name;
    EXPECT_EQ(w->minimumSize(), QSize(560, 480)) << c.name;
    QQuickItem *gone = findItem(w->contentItem(), "conversationGone");
    QQuickItem *pending = findItem(w->contentItem(), "threadViewHost");
    // Both items exist in either state and only their visibility changes, so a missing one is an
    // error even when it would be hidden.
    ASSERT_TRUE(gone && pending) << c.name;
    EXPECT_EQ(gone->isVisible(), !c.found) << c.name;
    EXPECT_EQ(pending->isVisible(), c.found) << c.name;
    EXPECT_EQ(gone->property("text").toString(), "This conversation is no longer here.") << c.name;
    auto *state = w->property("conversation").value<QObject *>();
    ASSERT_NE(state, nullptr) << c.name;
    EXPECT_EQ(state->property("messageID").toString(), c.messageID) << c.name;
    // The view's parts are made between frames, after the window shows.
    QQuickItem *title = nullptr;
    // Only a conversation that was found gets a subject item. The condition stores the item in
    // title as it polls, and the checks after the screenshot use it.
    if (c.found)
      EXPECT_TRUE(QTest::qWaitFor([&] { return (title = findItem(w->contentItem(), "threadSubject")) != nullptr; }, 60000))
          << c.name;
    const QImage shot = w->grabWindow();
    EXPECT_FALSE(shot.isNull()) << c.name;
    // An empty thread id would leave the file name without a distinguishing part, so it is written
    // as no-id.
    shot.save(shotDir() + "/conversation-" + (c.thread.isEmpty() ? QString("no-id") : c.thread) + ".png");
    if (c.found) {
      ASSERT_NE(title, nullptr) << c.name;
      EXPECT_EQ(title->property("text").toString(), c.title) << c.name;
    }
  }
  // All five windows count, including those for the unknown and the empty thread id.
  EXPECT_EQ(opener->threadWindowCount(), cases.size());
}

TEST_F(Windows, ConversationWindowFollowsTheStore) {
  put("trip", 1, "Trip to Lisbon", 90);
  put("trip", 2, "Re: Trip to Lisbon", 30);
  openMain();
  app->openThreadWindow()("trip");
  settle();
  QQuickWindow *w = opener->threadWindow("trip");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title(), "Re: Trip to Lisbon");

  struct Step {
    const char *name;
    QString sql;
    QString title;
    bool found;
  };
  // The steps build on each other in one open window: deleting uid 2 leaves uid 1, then uid 7
  // arrives as the newest, then the whole thread goes. Changing their order would change the
  // expected titles.
  const QList<Step> steps = {
      {"the newest message moved away", "DELETE FROM messages WHERE uid=2", "Trip to Lisbon", true},
      {"a newer reply arrived", "", "Re: again", true},
      {"every message deleted", "DELETE FROM messages WHERE thread_id='trip'", "Conversation", false},
  };
  for (const Step &s : steps) {
    // An empty sql marks the step that adds a message instead of running a statement.
    if (s.sql.isEmpty())
      put("trip", 7, "Re: again", 1);
    else
      ASSERT_TRUE(store->run(s.sql, {})) << s.name;
    // Both kinds of step write straight to the store, so the engine is told of the change here.
    engine->scheduleChange();
    // The window follows after a delay. Once the title has changed, the notice about a missing
    // conversation is checked without a further wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->title() == s.title; }, 5000)) << s.name << ": " << w->title().toStdString();
    QQuickItem *gone = findItem(w->contentItem(), "conversationGone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->isVisible(), !s.found) << s.name;
  }
}

TEST_F(Windows, OneWindowPerThreadAndOneSettingsWindow) {
  put("trip", 1, "Trip to Lisbon", 90);
  put("other", 2, "Other", 30);
  openMain();
  app->openThreadWindow()("trip");
  settle();
  QQuickWindow *first = opener->threadWindow("trip");
  ASSERT_NE(first, nullptr);
  // Puts the window behind the others, so the second open request comes while it is not in front.
  first->lower();
  app->openThreadWindow()("trip");
  settle();
  EXPECT_EQ(opener->threadWindow("trip"), first) << "a second open raises the same window";
  EXPECT_EQ(windowsNamed("thread").size(), 1);

  app->openThreadWindow()("other");
  settle();
  EXPECT_EQ(windowsNamed("thread").size(), 2);
  EXPECT_NE(opener->threadWindow("other"), first);

  // A closed conversation window is gone; opening it again makes a new one.
  QPointer<QQuickWindow> closed = first;
  closed->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));
  EXPECT_EQ(opener->threadWindowCount(), 1);
  app->openThreadWindow()("trip");
  settle();
  ASSERT_NE(opener->threadWindow("trip"), nullptr);
  // The new window is judged by being visible and by the count. Comparing addresses would prove
  // little, since a new object may be placed where the old one was.
  EXPECT_TRUE(opener->threadWindow("trip")->isVisible());
  EXPECT_EQ(windowsNamed("thread").size(), 2);

  // The second request comes before any events have run, so one window must result even while the
  // first is still being opened.
  app->openSettings()();
  app->openSettings()();
  settle();
  ASSERT_EQ(windowsNamed("settings").size(), 1);
  QQuickWindow *settings = windowsNamed("settings").first();
  EXPECT_EQ(settings, opener->settingsWindow());
  EXPECT_EQ(settings->title(), "Settings");
  EXPECT_TRUE(settings->isVisible());
  // The real window, with its tabs.
  EXPECT_NE(findItem(settings->contentItem(), "settingsTabs"), nullptr);
  EXPECT_NE(findItem(settings->contentItem(), "settingsPages"), nullptr);
}

TEST_F(Windows, CallbacksExistOnlyOnceTheMainWindowAppeared) {
  // A main window that has not been shown yet.
  openMain();
  // openMain has already shown the window with an opener on it. Dropping the opener and hiding the
  // window gives the starting state the test needs: no callbacks and no visible window.
  opener.reset();
  main->window()->hide();
  settle();
  ASSERT_FALSE(app->openMainWindow() || app->openSettings() || app->openThreadWindow());

  opener = std::make_unique<WindowOpener>(main->qml(), main->qml().rootContext(), main->window(), *app, *engine);
  EXPECT_FALSE(app->openMainWindow()) << "bound before the main window appeared";
  EXPECT_FALSE(app->openSettings());
  EXPECT_FALSE(app->openThreadWindow());
  // Callers do nothing meanwhile.
  app->showMainWindow();
  settle();
  EXPECT_FALSE(main->window()->isVisible());
  EXPECT_TRUE(windowsNamed("thread").isEmpty());

  // The spy is attached before the window is shown, so its count starts with the first binding.
  QSignalSpy bound(app.get(), &AppState::openThreadWindowChanged);
  main->window()->show();
  settle();
  EXPECT_TRUE(app->openMainWindow());
  EXPECT_TRUE(app->openSettings());
  EXPECT_TRUE(app->openThreadWindow());
  EXPECT_EQ(bound.count(), 1);

  // Each time the window is shown the callbacks are stored again.
  main->window()->close();
  settle();
  // Closing the main window only hides it; the same object is shown again below.
  EXPECT_FALSE(main->window()->isVisible());
  app->showMainWindow();  // no visible main window: opens it through the callback
  settle();
  EXPECT_TRUE(main->window()->isVisible());
  // The second showing has stored the callbacks once more, so the signal count goes from one to
  // two.
  EXPECT_EQ(bound.count(), 2);

  // The callbacks go with the opener; AppState outlives it.
  opener.reset();
  EXPECT_FALSE(app->openMainWindow() || app->openSettings() || app->openThreadWindow());
}

TEST(SceneStyle, DerivedSettings) {
  struct TypeCase {
    double scale;
    ThemeBridge::TypeSize size;
  };
  // Both limits belong to large: 0.95 and 1.1 are still large, while 0.94 is small and 1.11 extra
  // large. A negative scale is simply small.
  const QList<TypeCase> types = {
      {1.0, ThemeBridge::TypeSize::large},       {1.1, ThemeBridge::TypeSize::large},
      {0.95, ThemeBridge::TypeSize::large},      {1.11, ThemeBridge::TypeSize::extraLarge},
      {0.94, ThemeBridge::TypeSize::small},      {1.5, ThemeBridge::TypeSize::extraLarge},
      {0.5, ThemeBridge::TypeSize::small},       {-1.0, ThemeBridge::TypeSize::small},
  };
  for (const TypeCase &c : types)
    EXPECT_EQ(ThemeBridge::typeSizeFor(c.scale), c.size) << c.scale;

  struct TintCase {
    QString hex;
    QColor tint;
  };
  // A tint needs exactly six hex digits; the leading # may be missing and white space around it is
  // ignored. Five digits, eight digits, other letters and colour names all fall back to the
  // accent.
  const QList<TintCase> tints = {
      {"", Theme::accent()},
      {"#2B6EF", Theme::accent()},
      {"#2B6EF2FF", Theme::accent()},
      {"#GG6EF2", Theme::accent()},
      {"blue", Theme::accent()},
      {"#", Theme::accent()},
      {"#E5484D", QColor(0xE5, 0x48, 0x4D)},
      {"e5484d", QColor(0xE5, 0x48, 0x4D)},
      {"  #30A46C\n", QColor(0x30, 0xA4, 0x6C)},
  };
  for (const TintCase &c : tints) EXPECT_EQ(ThemeBridge::tintFor(c.hex), c.tint) << c.hex.toStdString();

  // The system setting gives no value, which is distinct from false: neither light nor dark is
  // forced.
  EXPECT_EQ(ThemeBridge::darkFor(AppearanceMode::system), std::nullopt);
  EXPECT_EQ(ThemeBridge::darkFor(AppearanceMode::light), false);
  EXPECT_EQ(ThemeBridge::darkFor(AppearanceMode::dark), true);
}

TEST(SceneStyle, FollowsTheSettings) {
  Prefs &prefs = Prefs::shared();
  ThemeBridge style(prefs);
  QSignalSpy changed(&style, &ThemeBridge::changed);
  // 1.2 lies above the limit of 1.1 and gives the extra large size at 15 pixels; 0.9 below lies
  // under 0.95 and gives the small size at 11.
  prefs.setTextScale(1.2);
  EXPECT_EQ(style.typeSize(), ThemeBridge::TypeSize::extraLarge);
  EXPECT_EQ(style.typeSizePixels(), 15);
  prefs.setTextScale(0.9);
  EXPECT_EQ(style.typeSizePixels(), 11);
  prefs.setAccentHex("#30A46C");
  EXPECT_EQ(style.tint(), QColor(0x30, 0xA4, 0x6C));
  prefs.setAppearance(AppearanceMode::dark);
  EXPECT_EQ(style.darkScheme(), true);
  // Four settings were changed, so at least four signals are due; more than one for a change is
  // allowed.
  EXPECT_GE(changed.count(), 4);
  // Prefs::shared() lives on after this test, so the settings it changed are set again for
  // whatever runs next in the process.
  prefs.setTextScale(1.0);
  prefs.setAccentHex("#2B6EF2");
  prefs.setAppearance(AppearanceMode::system);
}

}  // namespace
