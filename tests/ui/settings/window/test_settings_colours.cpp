// The settings window's controls in the program's own style, in the light
// and the dark look: every button, field, menu and switch on each of the
// nine tabs and in the template sheet is read against what lies behind it.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "peers/dovecot_server.h"
#include "engine/mail_engine.h"
#include "support/foreign_backup.h"
#include "support/test_env.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/control_colours.h"
#include "ui/list/main_window.h"
#include "ui/theme/theme_bridge.h"

#include <QDBusConnection>
#include <QFont>
#include <QImage>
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

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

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

// The looks the user can choose: light and dark, text at 1.0 and 1.25.
struct Look {
  const char *name;
  bool dark;
  double scale;
};
const Look kLooks[] = {{"light-1.0", false, 1.0}, {"dark-1.0", true, 1.0}, {"light-1.25", false, 1.25},
                       {"dark-1.25", true, 1.25}};

QQuickWindow *windowNamed(const QString &name) {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) return q;
  return nullptr;
}

// The settings window opened anew in `look`; null when none appeared.
QQuickWindow *openInLook(const Look &look) {
  Prefs::shared().setAppearance(look.dark ? AppearanceMode::dark : AppearanceMode::light);
  Prefs::shared().setTextScale(look.scale);
  AppState::shared().openSettings()();
  QQuickWindow *w = nullptr;
  if (!QTest::qWaitFor([&] { return (w = windowNamed("settings")) != nullptr; }, kWait)) return nullptr;
  return QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

// Closes `w` and waits until it is gone.
bool closeWindow(QQuickWindow *w) {
  QPointer<QQuickWindow> gone = w;
  w->close();
  return QTest::qWaitFor([&] { return gone.isNull(); }, kWait);
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// The picture of `w` as it is now, once it has stopped changing.
QImage settledPicture(QQuickWindow *w) {
  QImage img;
  for (int i = 0; i < 100; ++i) {
    QTest::qWait(50);
    const QImage now = w->grabWindow();
    const bool settled = now == img;
    img = now;
    if (settled) break;
  }
  return img;
}

// A picture of the window in one look: more than a few colours, the look's
// canvas in its corner, and the controls of `root` read against it; saved
// as app-settings-<state>-<look>.png for a person to look at.
void checkPicture(const QImage &img, const QString &state, const char *look, bool dark, QQuickItem *root,
                  const QColor &canvas, const QList<QColor> &marks) {
  static const QString dir = [] {
    const QString d = test::binaryDir() + "/tests/ui/settings/screenshots";
    QDir().mkpath(d);
    return d;
  }();
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
  EXPECT_GT(colours.size(), 12) << "the window looks blank";
  // The canvas: the colour of the window's bottom right corner.
  const QColor corner = img.pixelColor(img.width() - 4, img.height() - 4);
  EXPECT_EQ(luminance(corner) < 0.2, dark) << "the corner: " << corner.name().toStdString();
  EXPECT_GT(checkControls(root, canvas, dark, marks), 0);
  EXPECT_TRUE(img.save(dir + QStringLiteral("/app-settings-%1-%2.png").arg(state, QString::fromLatin1(look))));
}

// The item of the overlay (a sheet, a dialog) that holds `inside`; null when
// it is not in the overlay.
QQuickItem *overlayItemOf(QQuickItem *inside) {
  QQuickItem *item = inside;
  while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay")) item = item->parentItem();
  return item && item->parentItem() ? item : nullptr;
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
  return {writing, overlayItemOf(field)};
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
  void SetUp() override { AppState::shared().setShowOnboarding(false); }
  void TearDown() override {
    Prefs::shared().setTextScale(1.0);
    Prefs::shared().setAppearance(AppearanceMode::system);
  }
  // Text in the theme's own signal colours is a deliberate mark (an error,
  // a destructive action), not the style's.
  static QList<QColor> marks() {
    const ThemeBridge &theme = ThemeBridge::shared();
    return {theme.accent(), theme.orange(), QColor("#D93025")};
  }

  static AppDelegate *delegate_;
};

AppDelegate *SettingsColours::delegate_ = nullptr;

// In each look, every control's text stands out from its face (or from the
// window where the style draws none), and in the dark look no button or
// field keeps a light face.
TEST_F(SettingsColours, ControlsTakeTheWindowsColoursInBothLooks) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  const QList<QColor> marks = SettingsColours::marks();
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
}

// The main window's own sheets (the first run, the account form, the rule
// editor) over its dark or light canvas: the same reading as the settings
// window's controls.
TEST_F(SettingsColours, TheMainWindowsSheetsTakeItsColoursInBothLooks) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  const QList<QColor> marks = SettingsColours::marks();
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
}

// The window's states in the program's own style, in each look the user can
// choose (light and dark, text at 1.0 and 1.25), pictured for a person to
// look at: the AI tab for each kind of provider, an account syncing and one
// with no status yet, the template editor and a key being recorded. Each
// picture has the look's canvas and more than a few colours, and the
// controls on it read as above.
TEST_F(SettingsColours, PicturesOfItsStatesInEachLookAndSize) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  const QList<QColor> marks = SettingsColours::marks();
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

  struct Provider {
    const char *kind;
    AIProvider provider;
  };
  const Provider providers[] = {{"onDevice", AIProvider::apple},
                                {"plan", AIProvider::claudePlan},
                                {"key", AIProvider::openai},
                                {"server", AIProvider::ollama}};
  for (const Look &look : kLooks) {
    SCOPED_TRACE(look.name);
    QQuickWindow *w = openInLook(look);
    ASSERT_NE(w, nullptr);
    const QColor canvas = theme.canvasColor();
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    ASSERT_NE(bar, nullptr);

    const auto picture = [&](const QString &state, QQuickItem *root) {
      SCOPED_TRACE(state.toStdString());
      checkPicture(settledPicture(w), state, look.name, look.dark, root, canvas, marks);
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
    ASSERT_TRUE(closeWindow(w));
  }
  accounts.remove(probe.id);
}

// The states a person reaches with real servers, pictured in each look:
// accounts signed in (Dovecot), failing (its server a closed port) and
// turned off, and the restore alert over a backup from another computer
// whose names are markup. The failing line is in orange, the others are
// not, and the alert shows the names as text.
TEST_F(SettingsColours, PicturesOfTheAccountStatesAndTheRestoreAlertInEachLookAndSize) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  const QList<QColor> marks = SettingsColours::marks();
  AccountStore &accounts = AccountStore::shared();

  test::DovecotServer dovecot;
  ASSERT_TRUE(dovecot.isRunning()) << qPrintable(dovecot.error());
  const QString password = QStringLiteral("states pass");
  ASSERT_TRUE(dovecot.addUser(QStringLiteral("states"), password));
  ASSERT_TRUE(dovecot.deliver(QStringLiteral("states"), "INBOX", test::carolToAnn("Signed in")));

  struct Row {
    const char *id;
    const char *email;
    bool (*reads)(const QString &);  // whether its line reads its state
    bool orange;
  };
  const auto upToDate = [](const QString &t) { return t.startsWith(QStringLiteral("Up to date")); };
  // The server's refusal, as the engine words it: none of the other states.
  const auto failing = [](const QString &t) {
    return !t.isEmpty() && !t.startsWith(QStringLiteral("Up to date")) && t != QStringLiteral("Syncing\u2026") &&
           t != QStringLiteral("\u2014") && t != QStringLiteral("Turned off");
  };
  const auto off = [](const QString &t) { return t == QStringLiteral("Turned off"); };
  const Row rows[] = {{"states-on", "states@example.org", upToDate, false},
                      {"states-failing", "failing@example.org", failing, true},
                      {"states-off", "off@example.org", off, false}};
  QList<Account> added;
  for (const Row &r : rows) {
    Account a;
    a.id = QString::fromLatin1(r.id);
    a.email = QString::fromLatin1(r.email);
    a.displayName = a.email.section('@', 0, 0);
    a.username = QStringLiteral("states");
    a.imap = {dovecot.host(), int(dovecot.imapPort()), ConnectionSecurity::none};
    a.smtp = {QStringLiteral("127.0.0.1"), int(test::freeLoopbackPort()), ConnectionSecurity::none};
    added << a;
  }
  added[1].imap.port = int(test::freeLoopbackPort());
  added[2].enabled = false;
  for (const Account &a : added) {
    QString problem;
    ASSERT_TRUE(accounts.saveTokens(a, password, std::nullopt, &problem)) << problem.toStdString();
  }

  // A backup written on another computer, whose names are markup. Neither
  // live sync nor the daily backup may write over it meanwhile.
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:1/x>");
  Prefs::shared().setLiveSync(false);
  Prefs::shared().setICloudBackup(false);
  Prefs::shared().setBackupFolder(test::freshDir(QStringLiteral("colours-backup-folder")));
  ASSERT_TRUE(test::writeForeignBackup(markup));

  for (const Look &look : kLooks) {
    SCOPED_TRACE(look.name);
    QQuickWindow *w = openInLook(look);
    ASSERT_NE(w, nullptr);
    const QColor canvas = theme.canvasColor();
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    ASSERT_NE(bar, nullptr);

    // Accounts: a retry of the failing one shows "Syncing…" for a moment, so
    // the picture is taken again until every line reads its state before
    // and after it.
    bar->setProperty("currentIndex", 1);
    QList<QQuickItem *> lines;
    for (const Row &r : rows) {
      QQuickItem *line = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return (line = findIn(w->contentItem(), QStringLiteral("accountStatus:") + r.email)) != nullptr; },
          kWait))
          << r.email;
      lines << line;
    }
    const auto wrong = [&] {
      QString what;
      for (int i = 0; i < int(std::size(rows)); ++i)
        if (const QString t = lines[i]->property("text").toString(); !rows[i].reads(t))
          what += QStringLiteral("%1: \"%2\" ").arg(QString::fromLatin1(rows[i].email), t);
      return what;
    };
    QImage img;
    QString shown = QStringLiteral("never read");
    for (int attempt = 0; attempt < 20 && !shown.isEmpty(); ++attempt) {
      if (!QTest::qWaitFor([&] { return wrong().isEmpty(); }, kWait)) break;
      img = settledPicture(w);
      shown = wrong();
    }
    ASSERT_TRUE(shown.isEmpty()) << "the lines do not read their states: " << shown.toStdString();
    for (int i = 0; i < int(std::size(rows)); ++i) {
      const QColor colour = lines[i]->property("color").value<QColor>();
      EXPECT_EQ(colour.rgba() == theme.orange().rgba(), rows[i].orange) << rows[i].email << ": " << colour.name().toStdString();
    }
    checkPicture(img, QStringLiteral("accounts-states"), look.name, look.dark, w->contentItem(), canvas, marks);

    // General: the restore alert, then Cancel.
    bar->setProperty("currentIndex", 0);
    QQuickItem *restore = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (restore = findIn(w->contentItem(), "restoreButton")) != nullptr && restore->isEnabled(); },
        kWait))
        << "no backup to restore";
    ASSERT_TRUE(QMetaObject::invokeMethod(restore, "clicked"));
    QQuickItem *message = nullptr;
    QQuickItem *text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          message = findIn(w->contentItem(), "restoreMessage");
          text = findIn(w->contentItem(), "restoreText");
          return message && text && message->parentItem();
        },
        kWait));
    QQuickItem *alert = overlayItemOf(message);
    ASSERT_NE(alert, nullptr) << "the alert is not in the overlay";
    EXPECT_EQ(message->property("text").toString(), "Restore from Desk " + markup + "?");
    EXPECT_TRUE(text->property("text").toString().contains(markup + "@example.org"));
    for (QQuickItem *t : {message, text}) EXPECT_EQ(t->property("textFormat").toInt(), int(Qt::PlainText));
    // Its opening transition runs out before the grab.
    QObject *dialog = w->findChild<QObject *>(QStringLiteral("restoreDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kWait));
    checkPicture(settledPicture(w), QStringLiteral("restore-alert"), look.name, look.dark, alert, canvas, marks);
    QQuickItem *cancel = findIn(w->contentItem(), "restoreCancelButton");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(cancel, "clicked"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kWait));
    ASSERT_TRUE(closeWindow(w));
  }
  for (const Account &a : added) accounts.remove(a.id);
}

// In each look and size the tabs not chosen are a shade of the window with
// readable titles, not the style's own dark grey; every title fits its
// tab; and the text of buttons, fields and pickers is the labels' size, so
// it grows with the text scale.
TEST_F(SettingsColours, TabsAndControlTextFollowTheLookAndTheTextScale) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  const char *const tabs[] = {"General", "Accounts", "Writing",    "AI",     "Rules",
                              "Sidebar", "Shortcuts", "Appearance", "Privacy"};
  const Look bigger = {"light-1.5", false, 1.5};
  std::vector<Look> looks(std::begin(kLooks), std::end(kLooks));
  looks.push_back(bigger);
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name);
    QQuickWindow *w = openInLook(look);
    ASSERT_NE(w, nullptr);
    const QColor canvas = theme.canvasColor();
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    ASSERT_NE(bar, nullptr);
    Prefs::shared().setAiProvider(AIProvider::openai);
    bar->setProperty("currentIndex", 3);  // AI: a picker, two fields and a button
    QTest::qWait(200);
    const QImage img = settledPicture(w);
    double right = 0;
    for (const char *title : tabs) {
      SCOPED_TRACE(title);
      QQuickItem *tab = findIn(w->contentItem(), QStringLiteral("settingsTab:") + title);
      ASSERT_NE(tab, nullptr);
      QQuickItem *label = tab->property("contentItem").value<QQuickItem *>();
      ASSERT_NE(label, nullptr);
      EXPECT_FALSE(label->property("truncated").toBool()) << "the title is cut";
      // Up to 1.25 all nine fit at the labels' size.
      if (look.scale <= 1.25) {
        EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), theme.font(13));
      }
      const QRectF box = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
      EXPECT_GE(box.left(), right - 0.5) << "tabs overlap";
      right = box.right();
      if (tab->property("checked").toBool()) continue;
      // The face, read from the picture away from the title.
      const QColor face = img.pixelColor(int(box.left()) + 2, int(box.top()) + 2);
      EXPECT_EQ(luminance(face) < 0.2, look.dark) << "face " << face.name().toStdString() << " on canvas "
                                                  << canvas.name().toStdString();
      const QColor ink = label->property("color").value<QColor>();
      const QColor over = QColor::fromRgbF(ink.redF() * ink.alphaF() + face.redF() * (1 - ink.alphaF()),
                                           ink.greenF() * ink.alphaF() + face.greenF() * (1 - ink.alphaF()),
                                           ink.blueF() * ink.alphaF() + face.blueF() * (1 - ink.alphaF()));
      const double l1 = luminance(over), l2 = luminance(face);
      EXPECT_GE((std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05), 3.0)
          << over.name().toStdString() << " on " << face.name().toStdString();
    }
    EXPECT_LE(right, w->width() + 0.5);
    const int labels = theme.font(13);
    for (const char *name : {"picker:aiProvider", "apiKeyField", "aiModelField", "aiTestButton"}) {
      SCOPED_TRACE(name);
      QQuickItem *control = findIn(w->contentItem(), QString::fromLatin1(name));
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->property("font").value<QFont>().pixelSize(), labels);
    }
    ASSERT_TRUE(closeWindow(w));
  }
}

// Every text on `page` with its size and height, in the order of the items:
// what the text scale changes.
struct Sized {
  QString what;
  int pixels;
  int height;
  bool operator==(const Sized &) const = default;
};
void sizedTexts(QQuickItem *item, std::vector<Sized> &out) {
  if (!item || !item->isVisible()) return;
  const QVariant font = item->property("font");
  if (font.isValid() && item->property("text").isValid())
    out.push_back({QString::fromLatin1(item->metaObject()->className()) + " \"" +
                       item->property("text").toString().left(30) + "\"",
                   font.value<QFont>().pixelSize(), qRound(item->height())});
  for (QQuickItem *child : item->childItems()) sizedTexts(child, out);
}

void PrintTo(const Sized &s, std::ostream *os) { *os << s.what.toStdString() << " " << s.pixels << "px h" << s.height; }

// A change of text scale with the window open (its own Appearance slider
// makes one) resizes the window's texts and controls at once: each tab reads
// as it does when the window is opened anew at that scale.
TEST_F(SettingsColours, TextFollowsAChangeOfScaleWithTheWindowOpen) {
  ASSERT_TRUE(programStyle);
  const char *const tabs[] = {"General", "Writing", "AI", "Appearance"};
  const int indexes[] = {0, 2, 3, 7};
  Prefs::shared().setAiProvider(AIProvider::openai);
  const auto read = [&](QQuickWindow *w) {
    std::map<std::string, std::vector<Sized>> pages;
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    EXPECT_NE(bar, nullptr);
    if (!bar) return pages;
    for (int i = 0; i < int(std::size(tabs)); ++i) {
      bar->setProperty("currentIndex", indexes[i]);
      // Read until two readings agree: a loaded machine lays a page out
      // over several frames.
      std::vector<Sized> last;
      for (int tries = 0; tries < 50; ++tries) {
        QTest::qWait(100);
        (void)settledPicture(w);  // laid out and drawn
        std::vector<Sized> now;
        sizedTexts(w->contentItem(), now);
        const bool settled = !now.empty() && now == last;
        last = std::move(now);
        if (settled) break;
      }
      pages[tabs[i]] = last;
    }
    return pages;
  };
  QQuickWindow *w = openInLook(kLooks[0]);
  ASSERT_NE(w, nullptr);
  for (const double scale : {1.25, 1.5, 0.85, 1.0}) {
    SCOPED_TRACE(scale);
    Prefs::shared().setTextScale(scale);
    const auto live = read(w);
    ASSERT_TRUE(closeWindow(w));
    w = openInLook({"light", false, scale});
    ASSERT_NE(w, nullptr);
    const auto fresh = read(w);
    for (const char *tab : tabs) {
      SCOPED_TRACE(tab);
      const std::vector<Sized> &a = live.at(tab), &b = fresh.at(tab);
      EXPECT_FALSE(b.empty());
      EXPECT_EQ(a.size(), b.size());
      const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
      if (differ.first != a.end() && differ.second != b.end())
        ADD_FAILURE() << "left open: " << ::testing::PrintToString(*differ.first)
                      << "; opened anew: " << ::testing::PrintToString(*differ.second);
    }
  }
  ASSERT_TRUE(closeWindow(w));
}

// The visible controls of `kind` under `item`.
void controlsOf(QQuickItem *item, const char *kind, QList<QQuickItem *> &out) {
  if (!item || !item->isVisible()) return;
  if (item->inherits(kind)) out << item;
  for (QQuickItem *child : item->childItems()) controlsOf(child, kind, out);
}

// Whether the picture's pixel at `p` is `c`, give or take the rendering.
::testing::AssertionResult drawnIn(const QImage &img, QPointF p, const QColor &c) {
  const QColor seen = img.pixelColor(p.toPoint());
  if (std::abs(seen.red() - c.red()) + std::abs(seen.green() - c.green()) + std::abs(seen.blue() - c.blue()) <= 6)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "drawn " << seen.name().toStdString() << ", not "
                                       << c.name().toStdString();
}

// In each look, a switched-on switch's track and a highlighted button's face
// (the template sheet's Save) are the theme's accent, in the picture as in
// the items, with the button's text readable on it; a switched-off track is
// not that colour.
TEST_F(SettingsColours, SwitchedOnSwitchesAndHighlightedButtonsTakeTheAccentInBothLooks) {
  ASSERT_TRUE(programStyle);
  ThemeBridge &theme = ThemeBridge::shared();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QQuickWindow *w = openInLook({dark ? "dark" : "light", dark, 1.0});
    ASSERT_NE(w, nullptr);
    const QColor accent = theme.tint();
    QQuickItem *bar = findIn(w->contentItem(), "settingsTabs");
    ASSERT_NE(bar, nullptr);
    bar->setProperty("currentIndex", 0);
    // One of each: a switch turned on and one turned off.
    Prefs::shared().setMenuBarEnabled(true);
    Prefs::shared().setDockBadge(false);
    const QImage img = settledPicture(w);
    QList<QQuickItem *> switches;
    controlsOf(w->contentItem(), "QQuickSwitch", switches);
    int on = 0, off = 0;
    for (QQuickItem *s : switches) {
      SCOPED_TRACE(s->objectName().toStdString());
      auto *track = s->property("indicator").value<QQuickItem *>();
      ASSERT_NE(track, nullptr);
      const bool checked = s->property("checked").toBool();
      (checked ? on : off) += 1;
      const QColor colour = track->property("color").value<QColor>();
      // Away from the knob: its left end when on, its right end when off.
      // Only those in view are in the picture.
      const QPointF end = track->mapToScene(QPointF(checked ? 5 : track->width() - 5, track->height() / 2));
      const bool shown = QRectF(img.rect()).contains(track->mapRectToScene(track->boundingRect()));
      if (checked) {
        EXPECT_EQ(colour, accent) << colour.name().toStdString();
        if (shown) EXPECT_TRUE(drawnIn(img, end, accent));
      } else {
        EXPECT_NE(colour, accent);
        if (shown) EXPECT_FALSE(drawnIn(img, end, accent));
      }
    }
    EXPECT_GT(on, 0);
    EXPECT_GT(off, 0);

    const auto [writing, sheet] = openTemplateSheet(w, bar);
    ASSERT_NE(sheet, nullptr);
    QQuickItem *save = findIn(sheet, "templateSave");
    ASSERT_NE(save, nullptr);
    const QImage withSheet = settledPicture(w);
    auto *face = save->property("background").value<QQuickItem *>();
    auto *label = save->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(face && label);
    EXPECT_EQ(face->property("color").value<QColor>(), accent);
    EXPECT_TRUE(drawnIn(withSheet, save->mapToScene(QPointF(4, save->height() / 2)), accent));
    EXPECT_GE(test::contrast(label->property("color").value<QColor>(), accent), 3.0);
    ASSERT_TRUE(QMetaObject::invokeMethod(writing, "closeEditor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).isEmpty(); }, kWait));

    // A picker's list keeps the sheets' hairline, not the accent.
    bar->setProperty("currentIndex", 7);
    QQuickItem *picker = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (picker = findIn(w->contentItem(), "picker:appearance")) != nullptr; }, kWait));
    ASSERT_TRUE(QMetaObject::invokeMethod(picker, "clicked"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).size() == 1; }, kWait));
    QObject *list = picker->findChild<QObject *>(QStringLiteral("pickerList:appearance"));
    ASSERT_NE(list, nullptr);
    auto *outline = list->property("background").value<QQuickItem *>();
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->property("border").value<QObject *>()->property("color").value<QColor>(), theme.cardStroke());
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).isEmpty(); }, kWait));
    ASSERT_TRUE(closeWindow(w));
  }
}

}  // namespace
