// The settings window's controls in the program's own style, in the light
// and the dark look: every button, field, menu and switch on each of the
// nine tabs and in the template sheet is read against what lies behind it.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "engine/mail_engine.h"
#include "support/test_env.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/control_colours.h"
#include "ui/list/main_window.h"
#include "ui/theme/theme_bridge.h"

#include <QDBusConnection>
#include <QDir>
#include <QSet>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;
using quirn::test::checkControls;
using quirn::test::checkPopup;
using quirn::test::luminance;
using quirn::test::openPopups;

// Full stacks, so that the suppressions of Qt's image cache can name its
// frames (a fast unwind stops inside Qt's libraries). The web engine of the
// main window frees some of its own objects by a base type of another size
// (inside its library, not ours).
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0:new_delete_type_mismatch=0"; }

namespace {

// The program draws its controls in this style; its palette is what the
// window has to override.
const bool programStyle = [] {
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  return true;
}();

constexpr int kWait = 60000;

QQuickWindow *windowNamed(const QString &name) {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) return q;
  return nullptr;
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// Opens the template sheet from the Writing tab of `w`: the writing state
// (null on failure) and the sheet's own item, the one the overlay holds.
std::pair<QObject *, QQuickItem *> openTemplateSheet(QQuickWindow *w, QQuickItem *bar) {
  bar->setProperty("currentIndex", 2);
  QQuickItem *page = nullptr;
  if (!QTest::qWaitFor([&] { return (page = findIn(w->contentItem(), "writingSettings")) != nullptr; }, kWait))
    return {};
  QObject *writing = page->property("state").value<QObject *>();
  if (!writing || !QMetaObject::invokeMethod(writing, "newTemplate")) return {};
  QQuickItem *field = nullptr;
  if (!QTest::qWaitFor([&] { return (field = findIn(w->contentItem(), "templateNameField")) != nullptr; }, kWait))
    return {};
  QQuickItem *sheet = field;
  while (sheet->parentItem() && !sheet->parentItem()->inherits("QQuickOverlay")) sheet = sheet->parentItem();
  if (!sheet->parentItem()) return {writing, nullptr};
  return {writing, sheet};
}

class SettingsColours : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    delegate_ = new AppDelegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    ASSERT_TRUE(delegate_->launch());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate_->mainWindow()->window()));
  }
  static void TearDownTestSuite() {
    delete delegate_;
    delegate_ = nullptr;
  }

  static AppDelegate *delegate_;
};

AppDelegate *SettingsColours::delegate_ = nullptr;

// In each look, every control's text stands out from its face (or from the
// window where the style draws none), and in the dark look no button or
// field keeps a light face.
TEST_F(SettingsColours, ControlsTakeTheWindowsColoursInBothLooks) {
  ASSERT_TRUE(programStyle);
  AppState::shared().setShowOnboarding(false);
  ThemeBridge &theme = ThemeBridge::shared();
  // Text in the theme's own signal colours is a deliberate mark (an error,
  // a destructive action), not the style's.
  const QList<QColor> marks = {theme.accent(), theme.orange(), QColor("#D93025")};
  const char *const tabs[] = {"General", "Accounts", "Writing",    "AI",     "Rules",
                              "Sidebar", "Shortcuts", "Appearance", "Privacy"};
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    ASSERT_EQ(theme.darkAppearance(), dark);
    AppState::shared().openSettings()();
    QQuickWindow *w = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (w = windowNamed("settings")) != nullptr; }, kWait));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QColor canvas = theme.canvasColor();
    ASSERT_EQ(luminance(canvas) < 0.2, dark) << canvas.name().toStdString();

    int checked = 0;
    const auto checkAll = [&](QQuickItem *root) { checked += checkControls(root, canvas, dark, marks); };
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    ASSERT_NE(bar, nullptr);
    for (int t = 0; t < int(std::size(tabs)); ++t) {
      SCOPED_TRACE(tabs[t]);
      bar->setProperty("currentIndex", t);
      ASSERT_EQ(w->property("currentTab").toInt(), t);
      QTest::qWait(200);
      checkAll(w->contentItem());
    }
    // The look changed with the window open, as its Appearance picker does:
    // the picker's list, a popup made with the window, opens in the new look.
    {
      SCOPED_TRACE("the Appearance picker after a change of look");
      Prefs::shared().setAppearance(dark ? AppearanceMode::light : AppearanceMode::dark);
      bar->setProperty("currentIndex", 7);
      QQuickItem *picker = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = findIn(w->contentItem(), "picker:appearance")) != nullptr; },
                                  kWait));
      ASSERT_TRUE(QMetaObject::invokeMethod(picker, "clicked"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).size() == 1; }, kWait));
      QTest::qWait(200);
      EXPECT_GE(checkPopup(openPopups(w).first(), theme.canvasColor(), !dark, marks), 2);
      QObject *list = picker->findChild<QObject *>(QStringLiteral("pickerList:appearance"));
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(QMetaObject::invokeMethod(list, "close"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).isEmpty(); }, kWait));
      Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    }
    // The template sheet opens in the window's overlay and takes its colours too.
    const auto [writing, sheet] = openTemplateSheet(w, bar);
    ASSERT_NE(writing, nullptr);
    ASSERT_NE(sheet, nullptr) << "the sheet is not in the overlay";
    {
      SCOPED_TRACE("template sheet");
      const int before = checked;
      checkAll(sheet);
      EXPECT_GT(checked, before);
    }
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_GT(checked, 20);

    QPointer<QQuickWindow> gone = w;
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, kWait));
  }
  Prefs::shared().setAppearance(AppearanceMode::system);
}

// The main window's own sheets (the first run, the account form, the rule
// editor) over its dark or light canvas: the same reading as the settings
// window's controls.
TEST_F(SettingsColours, TheMainWindowsSheetsTakeItsColoursInBothLooks) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  const QList<QColor> marks = {theme.accent(), theme.orange(), QColor("#D93025")};
  AppState &state = AppState::shared();
  struct Sheet {
    const char *name;
    std::function<void(bool)> show;
  };
  const Sheet sheets[] = {
      {"sheet:Welcome to Quirn", [&](bool on) { state.setShowOnboarding(on); }},
      {"sheet:Add Account", [&](bool on) { state.setShowAddAccount(on); }},
      {"sheet:Rule",
       [&](bool on) {
         if (!on) return state.setRuleDraft(std::nullopt);
         MailRule draft;
         draft.id = QUuid::createUuid();
         draft.contains = QStringLiteral("news@example.org");
         state.setRuleDraft(draft);
       }},
  };
  QQuickWindow *w = delegate_->mainWindow()->window();
  state.setShowOnboarding(false);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    ASSERT_EQ(theme.darkAppearance(), dark);
    const QColor canvas = theme.canvasColor();
    for (const Sheet &sheet : sheets) {
      SCOPED_TRACE(sheet.name);
      sheet.show(true);
      QObject *popup = nullptr;
      QQuickItem *content = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            popup = w->findChild<QObject *>(QString::fromLatin1(sheet.name));
            content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
            return popup && popup->property("opened").toBool() && content && !content->childItems().isEmpty();
          },
          kWait));
      QTest::qWait(200);
      EXPECT_GT(checkControls(content, canvas, dark, marks), 1);
      sheet.show(false);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, kWait));
    }
  }
  Prefs::shared().setAppearance(AppearanceMode::system);
}

// The window's states in the program's own style, in each look the user can
// choose (light and dark, text at 1.0 and 1.25), pictured for a person to
// look at: the AI tab for each kind of provider, an account syncing and one
// with no status yet, the template editor and a key being recorded. Each
// picture has the look's canvas and more than a few colours, and the
// controls on it read as above.
TEST_F(SettingsColours, PicturesOfItsStatesInEachLookAndSize) {
  ASSERT_TRUE(programStyle);
  AppState::shared().setShowOnboarding(false);
  ThemeBridge &theme = ThemeBridge::shared();
  const QList<QColor> marks = {theme.accent(), theme.orange(), QColor("#D93025")};
  const QString dir = test::binaryDir() + "/tests/ui/settings/screenshots";
  QDir().mkpath(dir);

  // One account on, whose server refuses at once, so its status is only
  // what the rows below set.
  AccountStore &accounts = AccountStore::shared();
  MailEngine &engine = MailEngine::shared();
  Account probe;
  probe.id = QStringLiteral("pictured");
  probe.email = QStringLiteral("pictured@example.org");
  probe.displayName = QStringLiteral("Pictured");
  probe.username = probe.id;
  probe.imap = {QStringLiteral("127.0.0.1"), 1, ConnectionSecurity::none};
  probe.smtp = {QStringLiteral("127.0.0.1"), 1, ConnectionSecurity::none};
  accounts.append({probe});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto it = engine.status().constFind(probe.id);
        return it != engine.status().constEnd() && it->kind == MailEngine::SyncState::Kind::error;
      },
      kWait));
  engine.stopSync(probe.id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !engine.status().contains(probe.id) && !engine.runningAccounts().contains(probe.id); }, kWait));

  struct Look {
    const char *name;
    bool dark;
    double scale;
  };
  const Look looks[] = {{"light-1.0", false, 1.0}, {"dark-1.0", true, 1.0}, {"light-1.25", false, 1.25},
                        {"dark-1.25", true, 1.25}};
  struct Provider {
    const char *kind;
    AIProvider provider;
  };
  const Provider providers[] = {{"onDevice", AIProvider::apple},
                                {"plan", AIProvider::claudePlan},
                                {"key", AIProvider::openai},
                                {"server", AIProvider::ollama}};
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name);
    Prefs::shared().setAppearance(look.dark ? AppearanceMode::dark : AppearanceMode::light);
    Prefs::shared().setTextScale(look.scale);
    AppState::shared().openSettings()();
    QQuickWindow *w = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (w = windowNamed("settings")) != nullptr; }, kWait));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QColor canvas = theme.canvasColor();
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    ASSERT_NE(bar, nullptr);

    // The picture of the window as it is now, once it has stopped changing,
    // with the controls of `root` read against it.
    const auto picture = [&](const QString &state, QQuickItem *root) {
      SCOPED_TRACE(state.toStdString());
      QImage img;
      for (int i = 0; i < 100; ++i) {
        QTest::qWait(50);
        const QImage now = w->grabWindow();
        const bool settled = now == img;
        img = now;
        if (settled) break;
      }
      QSet<QRgb> colours;
      for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
      EXPECT_GT(colours.size(), 12) << "the window looks blank";
      // The canvas: the colour of the window's bottom right corner.
      const QColor corner = img.pixelColor(img.width() - 4, img.height() - 4);
      EXPECT_EQ(luminance(corner) < 0.2, look.dark) << "the corner: " << corner.name().toStdString();
      EXPECT_GT(checkControls(root, canvas, look.dark, marks), 0);
      EXPECT_TRUE(img.save(dir + QStringLiteral("/app-settings-%1-%2.png").arg(state, look.name)));
    };

    bar->setProperty("currentIndex", 3);
    QQuickItem *ai = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ai = findIn(w->contentItem(), "aiSettings")) != nullptr; }, kWait));
    QObject *aiState = ai->property("state").value<QObject *>();
    ASSERT_NE(aiState, nullptr);
    for (const Provider &p : providers) {
      Prefs::shared().setAiProvider(p.provider);
      ASSERT_TRUE(QTest::qWaitFor([&] { return aiState->property("kind").toString() == p.kind; }, kWait))
          << p.kind;
      picture(QStringLiteral("ai-%1").arg(p.kind), w->contentItem());
    }

    bar->setProperty("currentIndex", 1);
    const QString status = QStringLiteral("accountStatus:") + probe.email;
    QQuickItem *line = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (line = findIn(w->contentItem(), status)) != nullptr; }, kWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->property("text").toString() == QStringLiteral("\u2014"); }, kWait))
        << line->property("text").toString().toStdString();
    picture(QStringLiteral("accounts-no-entry"), w->contentItem());
    engine.updateSyncState(probe.id, MailEngine::SyncState::syncing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->property("text").toString() == QStringLiteral("Syncing\u2026"); },
                                kWait));
    picture(QStringLiteral("accounts-syncing"), w->contentItem());
    engine.stopSync(probe.id);

    const auto [writing, sheet] = openTemplateSheet(w, bar);
    ASSERT_NE(sheet, nullptr) << "no template sheet in the overlay";
    picture(QStringLiteral("template-editor"), sheet);
    ASSERT_TRUE(QMetaObject::invokeMethod(writing, "closeEditor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findIn(w->contentItem(), "templateNameField") == nullptr; }, kWait));

    bar->setProperty("currentIndex", 6);
    QQuickItem *cap = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cap = findIn(w->contentItem(), "keyCap:archive")) != nullptr; }, kWait));
    QTest::qWait(200);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, cap->mapToScene(QPointF(cap->width() / 2, cap->height() / 2)).toPoint());
    QQuickItem *recorder = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (recorder = findIn(w->contentItem(), "keyRecorder:archive")) && recorder->hasActiveFocus(); }, kWait));
    picture(QStringLiteral("recording"), w->contentItem());
    QTest::keyClick(w, Qt::Key_Shift);  // a modifier alone: still recording, nothing unbound

    QPointer<QQuickWindow> gone = w;
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, kWait));
  }
  accounts.remove(probe.id);
  Prefs::shared().setTextScale(1.0);
  Prefs::shared().setAppearance(AppearanceMode::system);
}

}  // namespace
