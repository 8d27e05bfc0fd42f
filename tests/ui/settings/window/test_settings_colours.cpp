// The settings window's controls in the program's own style, in the light
// and the dark look: every button, field, menu and switch on each of the
// nine tabs and in the template sheet is read against what lies behind it.
#include "app/app_delegate.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/control_colours.h"
#include "ui/list/main_window.h"
#include "ui/theme/theme_bridge.h"

#include <QDBusConnection>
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
using quirn::test::luminance;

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
    // The template sheet opens in the window's overlay and takes its colours too.
    bar->setProperty("currentIndex", 2);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = findIn(w->contentItem(), "writingSettings")) != nullptr; }, kWait));
    QObject *writing = page->property("state").value<QObject *>();
    ASSERT_NE(writing, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(writing, "newTemplate"));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = findIn(w->contentItem(), "templateNameField")) != nullptr; },
                                kWait));
    // The sheet's own item, the one its overlay holds.
    QQuickItem *sheet = field;
    while (sheet->parentItem() && !sheet->parentItem()->inherits("QQuickOverlay")) sheet = sheet->parentItem();
    ASSERT_NE(sheet->parentItem(), nullptr) << "the sheet is not in the overlay";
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

}  // namespace
