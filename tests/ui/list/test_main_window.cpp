// The real main window on a generated store: screenshots of the layouts for a
// person to look at, selection by mouse and keys, the wide breakpoint, and
// mail text that is shown as text.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "engine/engine_mail_actions.h"
#include "engine/mail_engine.h"
#include "engine/outbox_transport.h"
#include "model/app_folder.h"
#include "peers/smtp_server.h"
#include "protocols/message_builder.h"
#include "settings/compose_draft.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "ui/list/greeting_model.h"
#include "ui/list/label_picker_model.h"
#include "ui/list/list_logic.h"
#include "ui/list/list_toolbar_model.h"
#include "ui/list/mail_commands.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/list/snooze_picker_model.h"
#include "ui/list/swipe_tracker.h"
#include "ui/theme/color_theme.h"
#include "ui/theme/theme_bridge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QPointer>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace quirn;
using quirn::test::commonColour;
using quirn::test::contrastRatio;
using quirn::test::distinctColours;
using quirn::test::shotDir;

namespace {

// Drives a real MainWindow with mouse, key and wheel events over a generated store, then reads the
// outcome from the QML items, AppState, MailEngine and MailStore. The store is filled once for the
// whole suite, and the tests share those singletons, so a test has to undo the mail, labels, hooks
// and settings it changes. The usual path is to set preferences and state, call open() for a new
// window, find items by object name, act, and wait before checking. Engine changes arrive later
// than the call that causes them and are polled for. Views are photographed in four looks, with
// pixel checks on the picture.
struct Look;

// SetUp brings back only the selection, mailbox, layout, appearance, text scale and toast.
// Anything else that a test changes, such as the smart inbox, the swipe actions, the accounts or
// stored mail, is still there for the next test unless it is put back.
class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The graphics API has to be chosen before the first window sets up its scene graph; later
    // calls have no effect. The software renderer needs no graphics hardware.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 600;
    o.accounts = 2;
    // The generator writes its data into the application's own support directory, which is where
    // the shared stores read from. It therefore has to run before anything asks those stores for
    // accounts or mail.
    const auto r = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(r.ok);
    MailEngine::shared().setAccounts(AccountStore::shared().accounts());  // the fixture's accounts.json
  }

  // Runs before each test. The selection and the mailbox live in AppState and not in the window,
  // so closing the last window does not clear them; without this a test could start on the mailbox
  // that another left open.
  void SetUp() override {
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setAppearance(AppearanceMode::light);
    Prefs::shared().setTextScale(1.0);
    MailEngine::shared().setToast(std::nullopt);
  }

  // Makes, shows and settles a window of the given size. A function with a return value cannot use
  // ASSERT, so failures are only recorded and the window object comes back even if it holds no
  // QQuickWindow; callers check window() or the items they look up. The preferences should be set
  // before the call, so that the first frame already shows them.
  std::unique_ptr<MainWindow> open(int width = 1320, int height = 840) {
    auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    EXPECT_TRUE(w->open());
    QQuickWindow *win = w->window();
    if (!win) return w;
    win->resize(width, height);
    win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
    settle();
    return w;
  }

  // Six waits of 30 ms, about 180 ms in all, during which events, bindings and short animations
  // run. It is enough for what the window does by itself, but it waits for no particular result;
  // for changes reported by the engine the tests poll with a condition instead.
  static void settle() {
    for (int i = 0; i < 6; ++i) QTest::qWait(30);
  }

  // By object name through the visual tree (Loaders' items are not QObject
  // children of the Loader).
  static QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    // An item counts as visible only if its ancestors are visible too, so a null result means "not
    // shown" as much as "not there". Several checks below rely on this by expecting nullptr. The
    // search goes depth first and returns the first match.
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }
  // The search starts at the window's content item. The contents of open popups are drawn below it
  // as well, so menu and picker items can be found this way while they are open.
  static QQuickItem *find(MainWindow &w, const char *name) {
    return findIn(w.window()->contentItem(), QString::fromLatin1(name));
  }

  // The list view keeps items only for rows in or near its visible part, so this returns null for
  // a row that is scrolled far away even though the model has it.
  static QQuickItem *rowItem(MainWindow &w, int index) {
    QQuickItem *list = find(w, "messageListView");
    if (!list) return nullptr;
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
  }

  // Clicks the centre of the row. Scene coordinates are the window's coordinates, so the mapped
  // point can be sent directly. A failed ASSERT leaves only this helper; the calling test goes on.
  static void clickRow(MainWindow &w, int index, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QQuickItem *item = rowItem(w, index);
    ASSERT_NE(item, nullptr) << "row " << index;
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, mods, p.toPoint());
    QTest::qWait(20);
  }

  // A click in the middle of the visible item of that name inside `within`.
  static void clickItem(MainWindow &w, const char *within, const char *name) {
    QQuickItem *item = findIn(find(w, within), QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QTest::qWait(20);
  }

  // Returns the visible items of that name in the order of the item tree and goes on below a
  // match. Tests that compare texts with an expected list depend on that order agreeing with the
  // rows on screen.
  static QList<QQuickItem *> allIn(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    if (!root) return out;
    if (root->objectName() == name && root->isVisible()) out << root;
    for (QQuickItem *child : root->childItems()) out += allIn(child, name);
    return out;
  }

  // Saves the picture for a person to look at and checks only that there is one. checkShot is the
  // variant that also examines the pixels.
  static void shoot(MainWindow &w, const QString &name) {
    const QImage img = w.window()->grabWindow();
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    EXPECT_TRUE(img.save(shotDir() + "/" + name + ".png")) << name.toStdString();
  }

  // The drawn box of a popup or menu: its background and content.
  static QQuickItem *popupItem(QObject *popup) {
    // A popup is no item itself, so it is reached through its contentItem, whose parent is the
    // item that carries the background too. The result is null for a missing popup, which
    // checkShot reports as a view that is not shown.
    QQuickItem *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->parentItem() : nullptr;
  }

  // The window as it stands, saved as name-look, and the pixel checks that
  // show a fault: the window is not blank; the view in question is drawn in
  // the look's own colours (dark in a dark look); every text in it drawn in
  // the primary colour is readable on what lies under it.
  static void checkShot(MainWindow &w, const Look &look, const QString &name, QQuickItem *view);
};

// The four looks every screenshot of a view is taken in.
struct Look {
  const char *name;
  AppearanceMode appearance;
  double scale;
};
const QList<Look> looks = {{"light-1.0", AppearanceMode::light, 1.0},
                           {"dark-1.0", AppearanceMode::dark, 1.0},
                           {"light-1.25", AppearanceMode::light, 1.25},
                           {"dark-1.25", AppearanceMode::dark, 1.25}};

// Works on one grabbed frame in three steps: the whole picture must have more than 12 colours, the
// view's common colour must fit the look, and the primary-coloured texts inside the view must
// stand out. The picture is saved before the view is examined, so it is there to look at when a
// check on the view fails.
void MainWindowTest::checkShot(MainWindow &w, const Look &look, const QString &name, QQuickItem *view) {
  const QString shot = name + "-" + QString::fromLatin1(look.name);
  SCOPED_TRACE(shot.toStdString());
  const QImage img = w.window()->grabWindow();
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(shotDir() + "/" + shot + ".png"));
  EXPECT_GT(distinctColours(img), 12) << "the window looks blank";
  ASSERT_NE(view, nullptr) << "the view is not shown";
  // The view's box is cut to the picture, because a part scrolled or placed outside the window has
  // no pixels to read. Scene coordinates serve directly as positions in the picture.
  const QRect box = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toAlignedRect() &
                    QRect(QPoint(0, 0), img.size());
  ASSERT_FALSE(box.isEmpty());
  const QColor ground = commonColour(img, box);
  // Lightness runs from 0 to 255. A dark look must stay below 110 and a light one above 145, so a
  // middle tone between the two fails in either look.
  if (look.appearance == AppearanceMode::dark)
    EXPECT_LT(ground.lightness(), 110) << "drawn light in a dark look: " << ground.name().toStdString();
  else
    EXPECT_GT(ground.lightness(), 145) << "drawn dark in a light look: " << ground.name().toStdString();
  const QColor primary = w.theme().primary();
  int texts = 0;
  // Walks the view's items recursively. A hidden item is skipped with everything below it, and so
  // is one at less than half opacity, since faded text is drawn weaker than its colour property
  // says and would be judged wrongly.
  std::function<void(QQuickItem *)> scan = [&](QQuickItem *i) {
    if (!i->isVisible() || i->opacity() < 0.5) return;
    const QString text = i->property("text").toString();
    // Only plain text items whose colour is exactly the primary one are measured. Secondary texts,
    // coloured labels and the text in input fields pass through without a check.
    if (i->inherits("QQuickText") && !text.trimmed().isEmpty() && i->property("color").value<QColor>() == primary) {
      const QRect r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height())).toAlignedRect() &
                      QRect(QPoint(0, 0), img.size());
      if (!r.isEmpty()) {
        ++texts;
        // The background is taken from the pixels under the text itself and not from the view's
        // general colour, so a text on a button or a highlighted row is judged against what really
        // lies behind it.
        const QColor under = commonColour(img, r);
        EXPECT_GE(contrastRatio(primary, under), 4.5)
            << "\"" << text.toStdString() << "\" on " << under.name().toStdString();
      }
    }
    for (QQuickItem *k : i->childItems()) scan(k);
  };
  scan(view);
  // Without this, a view whose texts are all hidden or in another colour would pass with nothing
  // having been measured.
  EXPECT_GT(texts, 0) << "no text in the primary colour to check";
}

// Each of the three layouts is opened in each of the four looks. The pictures are for looking at;
// the checks catch a blank window, unreadable text and a list without mail.
TEST_F(MainWindowTest, ScreenshotsOfTheLayouts) {
  struct Shot {
    const char *name;
    MailLayout layout;
    AppearanceMode appearance;
    double scale;
    bool toast;
  };
  // Each layout has a toast in two of its four pictures: panels and wide in light-1.0 and
  // dark-1.25, today in light-1.25 and dark-1.0. Both appearances and both scales are thus seen
  // with and without one.
  const QList<Shot> shots = {
      {"panels-light-1.0", MailLayout::panels, AppearanceMode::light, 1.0, true},
      {"panels-dark-1.0", MailLayout::panels, AppearanceMode::dark, 1.0, false},
      {"panels-light-1.25", MailLayout::panels, AppearanceMode::light, 1.25, false},
      {"panels-dark-1.25", MailLayout::panels, AppearanceMode::dark, 1.25, true},
      {"wide-light-1.0", MailLayout::wide, AppearanceMode::light, 1.0, true},
      {"wide-dark-1.0", MailLayout::wide, AppearanceMode::dark, 1.0, false},
      {"wide-light-1.25", MailLayout::wide, AppearanceMode::light, 1.25, false},
      {"wide-dark-1.25", MailLayout::wide, AppearanceMode::dark, 1.25, true},
      {"today-light-1.0", MailLayout::today, AppearanceMode::light, 1.0, false},
      {"today-dark-1.0", MailLayout::today, AppearanceMode::dark, 1.0, true},
      {"today-light-1.25", MailLayout::today, AppearanceMode::light, 1.25, true},
      {"today-dark-1.25", MailLayout::today, AppearanceMode::dark, 1.25, false},
  };
  for (const Shot &s : shots) {
    Prefs::shared().setLayout(s.layout);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    if (s.toast)
      MailEngine::shared().showToast("Archived 3 conversations", "archivebox", true, 60);
    else
      MailEngine::shared().setToast(std::nullopt);
    auto w = open();
    ASSERT_NE(w->window(), nullptr);
    QTest::qWait(350);  // the toast's entrance
    const QImage img = w->window()->grabWindow();
    ASSERT_FALSE(img.isNull()) << s.name;
    EXPECT_TRUE(img.save(shotDir() + "/" + s.name + ".png")) << s.name;
    EXPECT_GT(distinctColours(img), 12) << s.name << ": the window looks blank";
    // Text on the canvas: the reader or list background near the bottom
    // right against the primary text colour of the appearance.
    const QColor canvas = commonColour(img, QRect(img.width() - 40, img.height() - 80, 24, 24));
    // Compares plain lightness, not a contrast ratio: the primary colour and the pixels near the
    // bottom right must lie more than 120 of 255 apart. That catches dark on dark or light on
    // light without depending on any item's position.
    const QColor text = w->theme().primary();
    EXPECT_GT(std::abs(canvas.lightness() - text.lightness()), 120)
        << s.name << ": text would be unreadable on " << canvas.name().toStdString();
    // Rows and a counts line show that the picture is of a filled list, since an empty state could
    // also have enough colours to pass.
    EXPECT_GT(w->state().model().count(), 0) << s.name;
    EXPECT_FALSE(w->state().counts().isEmpty()) << s.name;
  }
}

// Opens a window for each theme in each appearance and measures five texts by the pixels around
// them. Unlike checkShot it also covers secondary text, and it looks the items up by name, so
// renaming one in the QML fails here.
TEST_F(MainWindowTest, TextIsReadableOnEveryThemesCanvas) {
  // Texts of the primary and secondary styles, each against the colour that
  // is drawn under it in the picture. A theme's canvas need not follow the
  // appearance ("midnight" is dark in light appearance too), so text that
  // takes its colour from the appearance alone is unreadable there.
  struct Text {
    const char *pane;  // the item the text lies in
    const char *name;
  };
  const QList<Text> texts = {
      {"messageList", "listTitle"}, {"messageList", "listCounts"}, {"messageListView", "rowSubject"},
      {"mailSidebar", "sidebarTitle"}, {"mailSidebar", "sidebarSubtitle"},
  };
  const double minimum = 4.5;
  for (const ColorTheme &preset : ColorTheme::presets()) {
    for (AppearanceMode appearance : {AppearanceMode::light, AppearanceMode::dark}) {
      const std::string name =
          "theme-" + preset.id.toStdString() + (appearance == AppearanceMode::light ? "-light" : "-dark");
      SCOPED_TRACE(name);
      // The theme goes in first and the appearance last, so the appearance of the case is the one
      // in force when the window opens.
      ThemeBridge::applyTheme(Prefs::shared(), preset);
      Prefs::shared().setAppearance(appearance);
      auto w = open();
      ASSERT_NE(w->window(), nullptr);
      const QImage img = w->window()->grabWindow();
      ASSERT_FALSE(img.isNull());
      EXPECT_TRUE(img.save(shotDir() + "/" + QString::fromStdString(name) + ".png"));
      for (const Text &t : texts) {
        SCOPED_TRACE(t.name);
        QQuickItem *text = findIn(find(*w, t.pane), QString::fromLatin1(t.name));
        ASSERT_NE(text, nullptr);
        ASSERT_FALSE(text->property("text").toString().isEmpty());
        const QRect area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect() &
                           QRect(QPoint(0, 0), img.size());
        ASSERT_FALSE(area.isEmpty());
        const QColor background = commonColour(img, area);
        // A text colour may be partly transparent. It is laid over the measured background first,
        // because the contrast of the unmixed colour would come out higher than what is seen.
        const QColor drawn = quirn::test::over(text->property("color").value<QColor>(), background);
        EXPECT_GE(contrastRatio(drawn, background), minimum)
            << drawn.name().toStdString() << " on " << background.name().toStdString();
      }
    }
  }
  // SetUp does not reset the theme, so the last one of the loop would colour the windows of the
  // tests that follow.
  ThemeBridge::applyTheme(Prefs::shared(), ColorTheme::preset("system"));
}

// Each case is a list of steps run on a new window, after which the selection is compared as a set
// of message ids. The steps are functions, so clicks and keys can be mixed in any order within one
// table.
TEST_F(MainWindowTest, SelectionByMouseAndKeys) {
  using Step = std::function<void(MainWindow &)>;
  // The row and the modifiers are captured by value, because the step runs long after this lambda
  // has returned.
  auto click = [](int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return Step([=](MainWindow &w) { clickRow(w, row, mods); });
  };
  auto key = [](Qt::Key k) {
    return Step([=](MainWindow &w) {
      QTest::keyClick(w.window(), k);
      QTest::qWait(20);
    });
  };
  struct Case {
    const char *name;
    QList<Step> steps;
    QList<int> selected;  // row positions
  };
  // A plain click replaces the selection, and Ctrl toggles one row: 2, then 4, then 2 again leaves
  // 4. Shift takes the range between the last clicked row and this one in either direction, so 1
  // then 4 and 4 then 1 both give rows 1 to 4. Without a row to start from, Shift selects just the
  // row clicked.
  const QList<Case> cases = {
      {"click", {click(2)}, {2}},
      {"click another", {click(2), click(5)}, {5}},
      {"ctrl-click adds", {click(2), click(4, Qt::ControlModifier)}, {2, 4}},
      {"ctrl-click removes", {click(2), click(4, Qt::ControlModifier), click(2, Qt::ControlModifier)}, {4}},
      {"shift-click below", {click(1), click(4, Qt::ShiftModifier)}, {1, 2, 3, 4}},
      {"shift-click above", {click(4), click(1, Qt::ShiftModifier)}, {1, 2, 3, 4}},
      {"shift-click without anchor", {click(3, Qt::ShiftModifier)}, {3}},
      {"down arrow", {click(2), key(Qt::Key_Down)}, {3}},
      {"up arrow", {click(2), key(Qt::Key_Up)}, {1}},
      {"escape clears", {click(2), click(3, Qt::ControlModifier), key(Qt::Key_Escape)}, {}},
  };
  for (const Case &c : cases) {
    // The empty selection and the new window give each case the same start; the Shift case without
    // an anchor needs this, as a row clicked in the case before it must not count.
    AppState::shared().setSelection({});
    auto w = open();
    ASSERT_NE(w->window(), nullptr);
    for (const Step &s : c.steps) s(*w);
    QSet<QString> expected;
    // AppState holds ids and the table holds positions, so the positions are translated through
    // the model as it stands after the steps.
    for (int r : c.selected) expected.insert(w->state().model().rows()[r].id);
    EXPECT_EQ(AppState::shared().selection(), expected) << c.name;
  }
  // Escape with nothing selected goes on to the window.
  AppState::shared().setSelection({});
  auto w = open();
  // False means the key was not used, so the window can handle it. If the list claimed Escape
  // here, nothing else in the window would ever see it.
  EXPECT_FALSE(w->state().listKey(Qt::Key_Escape));
}

// Checks the wide layout on both sides of the width at which the reader disappears, through the
// state's numbers and through the item that is actually drawn.
TEST_F(MainWindowTest, WideLayoutBreakpoint) {
  Prefs::shared().setLayout(MailLayout::wide);
  struct Case {
    int windowWidth;
    QString pane;
    double reader;
  };
  // The main pane is the window less the account strip (70) and sidebar (228).
  const QList<Case> cases = {{1118, "listAndReader", 360}, {1117, "list", 0}, {1698, "listAndReader", 630}};
  // The pane is the window width less 298. A window of 1118 leaves 820, the narrowest pane that
  // still has a reader, and the reader is 360 wide; 1117 leaves 819 and shows the list alone. At
  // 1698 the pane is 1400 and the reader takes 630.
  for (const Case &c : cases) {
    auto w = open(c.windowWidth);
    EXPECT_EQ(w->state().paneWidth(), c.windowWidth - 298) << c.windowWidth;
    EXPECT_EQ(w->state().pane(), c.pane) << c.windowWidth;
    EXPECT_EQ(w->state().readerWidth(), c.reader) << c.windowWidth;
    QQuickItem *reader = find(*w, "reader");
    EXPECT_EQ(reader != nullptr && reader->isVisible(), c.pane == "listAndReader") << c.windowWidth;
    if (reader) EXPECT_EQ(reader->width(), c.reader);
  }
}

// In this layout the list and the conversation take turns in one pane, and the selection decides
// which is shown: clicking a row selects it and opens the conversation, and going back clears it
// again.
TEST_F(MainWindowTest, TodayOpensTheConversationAndComesBack) {
  Prefs::shared().setLayout(MailLayout::today);
  auto w = open();
  EXPECT_EQ(w->state().pane(), "list");
  ASSERT_NE(find(*w, "greeting"), nullptr);
  clickRow(*w, 1);
  settle();
  EXPECT_EQ(w->state().pane(), "conversation");
  QQuickItem *back = find(*w, "back");
  ASSERT_NE(back, nullptr);
  const QPointF p = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  settle();
  // The selection must be empty after Back. If the id stayed in AppState, the pane would have
  // reason to show the conversation again.
  EXPECT_TRUE(AppState::shared().selection().isEmpty());
  EXPECT_EQ(w->state().pane(), "list");
  QQuickItem *list = find(*w, "messageListView");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->hasActiveFocus()) << "the way back gives the list the keyboard";
}

// The renderer of message bodies runs from the window's first frames on,
// before any conversation is open: the window's warm page loads by itself,
// and stays the same page, on the same renderer, while conversations open
// and close around it.
TEST_F(MainWindowTest, BodiesRendererRunsBeforeTheFirstConversationOpens) {
  // The today layout starts with the list alone, so no conversation view exists yet and whatever
  // renderer is running can belong only to the warm page.
  Prefs::shared().setLayout(MailLayout::today);
  auto w = open();
  EXPECT_EQ(find(*w, "threadViewHost"), nullptr);
  // Hidden, so looked up among the window's objects.
  auto *warm = w->window()->findChild<QQuickItem *>("warmMessageView");
  ASSERT_NE(warm, nullptr) << "the main window keeps no warm page";
  // Starting the web engine means starting separate processes, which can be slow on a busy
  // machine; hence a limit of two minutes here and one minute for the process id. The wait ends as
  // soon as the condition holds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return warm->property("ready").toBool(); }, 120000));
  // The page is reached through properties: the warm item's "view", and that view's "webView".
  // Renaming either in the QML makes this null.
  QObject *page = warm->property("view").value<QObject *>()->property("webView").value<QObject *>();
  ASSERT_NE(page, nullptr);
  // The id is not positive until a renderer process runs for the page, so waiting for a positive
  // value shows that one has really started.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->property("renderProcessPid").toLongLong() > 0; }, 60000));
  const qint64 renderer = page->property("renderProcessPid").toLongLong();
  const QUrl shown = page->property("url").toUrl();
  // The empty html shows that the page became ready without a message body having been put into
  // it.
  EXPECT_TRUE(warm->property("view").value<QObject *>()->property("html").toString().isEmpty());

  clickRow(*w, 1);
  settle();
  ASSERT_EQ(w->state().pane(), "conversation");
  EXPECT_NE(find(*w, "threadViewHost"), nullptr);
  QQuickItem *back = find(*w, "back");
  ASSERT_NE(back, nullptr);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier,
                    back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
  settle();
  ASSERT_EQ(w->state().pane(), "list");
  // Four things must be unchanged after a conversation has opened and closed: the item itself, its
  // ready state, the page's address and the renderer's process id. A different process id would
  // mean the renderer had been started again.
  EXPECT_EQ(w->window()->findChild<QQuickItem *>("warmMessageView"), warm);
  EXPECT_TRUE(warm->property("ready").toBool());
  EXPECT_EQ(page->property("url").toUrl(), shown);
  EXPECT_EQ(page->property("renderProcessPid").toLongLong(), renderer);
}

// Puts markup into the subject, sender name, toast and a label name, shows each of them, and
// checks two things: the text items are set to plain text, and no connection reaches a local
// server that the markup points to.
TEST_F(MainWindowTest, MailTextIsShownAsTextAndLoadsNothing) {
  QTcpServer server;
  // Listens on the loopback address on a port the system picks. The port goes into the markup, so
  // an image that was loaded from it would show up as a counted connection and never leave the
  // machine.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
  const QString evil = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(server.serverPort());

  MailMessage m;
  m.id = "evil-1";
  m.account = "acc1";
  m.folder = "INBOX";
  m.folderRole = FolderRole::inbox;
  m.uid = 999999;
  m.messageID = "<evil-1@example.org>";
  m.threadID = "evil-1";
  m.subject = evil;
  m.from = Address{QStringLiteral("<b>Mallory</b>"), "mallory@example.org"};
  m.snippet = "plain";
  // A minute in the future makes this the newest message, so it takes row 0, which the loop
  // asserts before it uses that row.
  m.date = QDateTime::currentDateTimeUtc().addSecs(60);
  // No change is announced to the engine: the windows are opened after this and read the store
  // afresh.
  ASSERT_TRUE(MailStore::shared().upsertMessages(m));
  MailEngine::shared().showToast(evil, "archivebox", false, 60);

  for (MailLayout layout : {MailLayout::panels, MailLayout::wide}) {
    Prefs::shared().setLayout(layout);
    auto w = open();
    ASSERT_EQ(w->state().model().rows().value(0).id, "evil-1");
    QTest::qWait(300);
    // Grabbing draws a full frame, which gives a text item that treats its content as markup the
    // chance to start loading the image.
    w->window()->grabWindow();
    QQuickItem *row = rowItem(*w, 0);
    ASSERT_NE(row, nullptr);
    QQuickItem *subject = findIn(row, "rowSubject");
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->property("text").toString(), evil);
    // The text property holds the same string whether or not it is drawn as markup; only the
    // format decides how it is shown. Both are therefore checked, here and for the texts below.
    EXPECT_EQ(subject->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem *toast = find(*w, "toastText");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->property("textFormat").toInt(), int(Qt::PlainText));
    // Selecting the message opens it in the reader where the layout has one, so the same subject
    // and sender name are drawn there too while the connections are being counted.
    AppState::shared().setSelection({"evil-1"});
    QTest::qWait(100);
    w->window()->grabWindow();
    // The row menu and the label picker are tried in one layout only; the rest of the loop body
    // runs for panels alone.
    if (layout != MailLayout::panels) continue;
    // The row menu's titles name the sender; the label picker shows label
    // names: as text.
    QMetaObject::invokeMethod(find(*w, "messageList"), "openRowMenu", Q_ARG(int, 0), Q_ARG(QQuickItem *, row));
    QTest::qWait(200);
    w->window()->grabWindow();
    QQuickItem *pin = findIn(w->window()->contentItem(), "rowMenu:pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->property("text").toString(), "Pin <b>Mallory</b> to Top");
    QQuickItem *pinText = pin->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(pinText, nullptr);
    EXPECT_EQ(pinText->property("textFormat").toInt(), int(Qt::PlainText));
    // The menu has to be closed before the picker is asked for, as it would otherwise keep the
    // keys and lie over the picker.
    QTest::keyClick(w->window(), Qt::Key_Escape);
    QTest::qWait(100);
    ASSERT_TRUE(MailStore::shared().putLabel(evil, "#FF0000"));
    AppState::shared().setLabelTarget(QList<MailMessage>{m});
    QTest::qWait(300);
    w->window()->grabWindow();
    // The label list holds the fixture's labels as well, so the right one is searched for. The
    // flag makes a missing label fail, since the format check inside the loop would then never
    // run.
    bool shown = false;
    for (QQuickItem *name : allIn(find(*w, "labelRows"), "labelName"))
      if (name->property("text").toString() == evil) {
        shown = true;
        EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
      }
    EXPECT_TRUE(shown) << "the label is not listed";
    AppState::shared().setLabelTarget(std::nullopt);
    MailStore::shared().deleteLabel(evil);
  }
  // A connection is counted only when the event loop delivers it. This last wait leaves time for
  // one that was started by the final frame.
  QTest::qWait(300);
  EXPECT_EQ(connections, 0) << "mail text made the window fetch an image";
  // Deleted directly in the store: left there, this message would be row 0 for every later test.
  MailStore::shared().exec("DELETE FROM messages WHERE id='evil-1'");
  MailEngine::shared().setToast(std::nullopt);
}

// Messages the list's QML prints while the window runs (a binding that fails
// on a reused row, a binding loop).
QStringList *qmlMessages = nullptr;
// A message handler has to be a plain function, so the list it writes to is passed through the
// global pointer; while that is null nothing is kept. Only messages that mention the application's
// own QML are recorded, and while the handler is installed the others are dropped and not passed
// on.
void keepQmlMessage(QtMsgType, const QMessageLogContext &, const QString &text) {
  if (qmlMessages && text.contains(QLatin1String("qrc:/Quirn/"))) qmlMessages->append(text);
}

TEST_F(MainWindowTest, ScrollingReusedRowsWarnsNothing) {
  // Rows are pooled and handed other messages while scrolling: a row that
  // had two label chips gets one with none, a thread count, and so on.
  for (MailLayout layout : {MailLayout::panels, MailLayout::wide}) {
    Prefs::shared().setLayout(layout);
    auto w = open();
    QQuickItem *list = find(*w, "messageListView");
    ASSERT_NE(list, nullptr);
    QStringList messages;
    // The pointer is set before the handler is installed and cleared after the old one is back.
    // `messages` is local to this pass of the loop, so a pointer left set would refer to a
    // destroyed list.
    qmlMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(keepQmlMessage);
    int moved = 0;
    // Scrolls to the end and back, because a row is refilled with different neighbours in each
    // direction.
    for (bool down : {true, false}) {
      // Moves 90 points at a time so that rows leave and enter singly and are reused; one jump to
      // the end would skip most of them. The limit of 2000 steps keeps the test from hanging if
      // the end is never reported.
      for (int i = 0; i < 2000; ++i) {
        if (list->property(down ? "atYEnd" : "atYBeginning").toBool()) break;
        const double y = list->property("contentY").toDouble();
        list->setProperty("contentY", down ? y + 90 : y - 90);
        // The view hands pooled rows to new messages while events are processed. Without this call
        // the position would change many times before any row was refilled.
        QCoreApplication::processEvents();
        ++moved;
      }
    }
    w->window()->grabWindow();
    qInstallMessageHandler(previous);
    qmlMessages = nullptr;
    // A list that fits its view, or one that does not react, would print no warnings either. More
    // than 20 steps show that rows really went through the pool.
    EXPECT_GT(moved, 20) << "the list did not scroll";
    EXPECT_TRUE(messages.isEmpty()) << int(layout) << ": " << messages.join('\n').toStdString();
  }
}

TEST_F(MainWindowTest, RefreshKeepsRowsAndCounts) {
  QElapsedTimer first;
  first.start();
  // Made by hand and not with open(), because the frame signal has to be connected before the
  // window is shown; open() returns only after the first frames have passed.
  auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
  ASSERT_TRUE(w->open());
  bool drawn = false;
  QObject::connect(w->window(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
  w->window()->show();
  // Waits at most about two seconds for the first frame. The timings in this test are printed for
  // a reader and no limit is set on them, as they depend on the machine.
  for (int i = 0; i < 200 && !drawn; ++i) QTest::qWait(10);
  std::printf("first main-window frame: %lld ms after the window was made (%s)\n",
              static_cast<long long>(first.elapsed()), drawn ? "drawn" : "not seen");
  settle();
  QElapsedTimer t;
  t.start();
  w->state().reload();
  std::printf("list refresh on a revision: %.2f ms of GUI-thread time (%d rows)\n", w->state().lastRefreshMs(),
              w->state().model().count());
  // Selection survives a refresh with the same rows.
  clickRow(*w, 3);
  const QSet<QString> before = AppState::shared().selection();
  w->state().reload();
  EXPECT_EQ(AppState::shared().selection(), before);
  // The selection is kept by id and the current index by position. After a reload with the same
  // rows both must still point at row 3.
  EXPECT_EQ(w->state().currentIndex(), 3);

  // A refresh that brings new mail: scrolled down with a row selected, one
  // unread message arrives at the top. The selection stays on its message,
  // the rows in view stay in view, and the counts take the new message in.
  QQuickItem *list = find(*w, "messageListView");
  ASSERT_NE(list, nullptr);
  // Asks the list which row lies one point below its upper edge and returns that row's id, or an
  // empty text if there is none. The id is what matters: when a row arrives above, the index of
  // the same message grows by one.
  const auto topRowID = [&] {
    int index = -1;
    const double y = list->property("contentY").toDouble() + 1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 10), Q_ARG(qreal, y));
    return index >= 0 ? w->state().model().rows().value(index).id : QString();
  };
  // The number before a word in the counts line ("40 conversations, 12 unread").
  const auto countOf = [&](const QString &word) {
    // Returns -1 when the word is not in the line, which keeps "not mentioned" apart from a
    // written zero. In the example, "unread" gives 12.
    const QRegularExpression re(QStringLiteral("(\\d+) ") + word);
    const QRegularExpressionMatch m = re.match(w->state().counts());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  // Row 30 is brought to the top so that the new message lands well outside the view. At the top
  // of the list the rows would have to move, and nothing could be learned about staying in place.
  QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 30), Q_ARG(int, 1 /* ListView.Beginning */));
  settle();
  const QString top = topRowID();
  ASSERT_FALSE(top.isEmpty());
  // Two rows below the top one, so that the clicked row is entirely in view and the click gives
  // the list no reason to scroll; the check after the click makes sure of it.
  const int shownRow = w->state().model().indexOf(top) + 2;
  clickRow(*w, shownRow);
  const QSet<QString> chosen = AppState::shared().selection();
  ASSERT_EQ(chosen.size(), 1);
  ASSERT_EQ(topRowID().toStdString(), top.toStdString()) << "clicking a row in view scrolled the list";
  // The opened conversation is marked read after a pause: the counts below
  // start from after that.
  const QString chosenID = *chosen.cbegin();
  // Waits for the delayed mark as read to be stored. If it came later, the unread count would drop
  // by one just as the new message raises it, and the comparison would fail by chance.
  ASSERT_TRUE(QTest::qWaitFor([&] { return MailStore::shared().message(chosenID).value_or(MailMessage{}).seen; }, 60000));
  w->state().reload();
  settle();
  const int rowsBefore = w->state().model().count();
  const int conversationsBefore = countOf("conversations");
  // A counts line that does not mention unread mail gives -1, which stands for none, so it is
  // lifted to 0 before one is added to it below.
  const int unreadBefore = std::max(0, countOf("unread"));
  ASSERT_EQ(conversationsBefore, rowsBefore) << w->state().counts().toStdString();

  MailMessage fresh;
  fresh.id = "fresh-1";
  fresh.account = "acc1";
  fresh.folder = "INBOX";
  fresh.folderRole = FolderRole::inbox;
  fresh.uid = 999998;
  fresh.messageID = "<fresh-1@example.org>";
  fresh.threadID = "fresh-1";
  fresh.subject = "Just arrived";
  fresh.from = Address{QStringLiteral("Newcomer"), "new@example.org"};
  // Two minutes ahead of the clock, so that the message sorts above everything the fixture made
  // and becomes row 0.
  fresh.date = QDateTime::currentDateTimeUtc().addSecs(120);
  fresh.seen = false;
  ASSERT_TRUE(MailStore::shared().upsertMessages(fresh));
  // The revision is read before the change is announced. Read afterwards, it might already include
  // the change, and the loop would wait for a second one that never comes. The loop gives up after
  // about a minute.
  const qint64 revision = MailEngine::shared().revision();
  MailEngine::shared().scheduleChange();
  for (int i = 0; i < 6000 && MailEngine::shared().revision() == revision; ++i) QTest::qWait(10);
  ASSERT_GT(MailEngine::shared().revision(), revision);
  settle();
  const int rowsAfter = w->state().model().count();
  EXPECT_EQ(w->state().model().rows().value(0).id.toStdString(), "fresh-1");
  // The list shows at most 400 rows: with 399 before there are 400 now, and with 400 before the
  // new one pushes the last one out.
  EXPECT_EQ(rowsAfter, std::min(rowsBefore + 1, 400));
  EXPECT_EQ(AppState::shared().selection(), chosen);
  EXPECT_EQ(w->state().currentIndex(), w->state().model().indexOf(*chosen.cbegin()));
  // The index and the id are checked together, as an index that stayed at its old number would now
  // point at the message above the chosen one.
  EXPECT_EQ(w->state().model().rows().value(w->state().currentIndex()).id.toStdString(), chosen.cbegin()->toStdString());
  EXPECT_EQ(topRowID().toStdString(), top.toStdString()) << "the rows in view moved";
  EXPECT_EQ(countOf("conversations"), rowsAfter) << w->state().counts().toStdString();
  // The new message is the only unread one added, so the count rises by exactly one. The state's
  // text is compared first and the text drawn in the header after it, which tells a wrong count
  // from a header that was not refreshed.
  EXPECT_EQ(countOf("unread"), unreadBefore + 1) << w->state().counts().toStdString();
  QQuickItem *counts = find(*w, "listCounts");
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->property("text").toString().toStdString(), w->state().counts().toStdString())
      << "the header shows the new counts";

  MailStore::shared().exec("DELETE FROM messages WHERE id='fresh-1'");
  MailEngine::shared().scheduleChange();
  // Waits until the row has left the model and not just the store, so that the refresh belonging
  // to this deletion does not fall into the idle measurement below.
  for (int i = 0; i < 6000 && w->state().model().indexOf("fresh-1") >= 0; ++i) QTest::qWait(10);
  EXPECT_EQ(w->state().model().indexOf("fresh-1"), -1);
  AppState::shared().setSelection({});

  // An idle window draws no frames.
  int frames = 0;
  QObject::connect(w->window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
  QTest::qWait(2000);
  // The number is only printed; no limit is checked here, so a window that keeps drawing shows in
  // the output and not as a failure.
  std::printf("frames drawn by the idle window in 2 s: %d\n", frames);
}

// Checks with the drawn items what fanCards and selectionCountText compute: 2 rows give two cards
// and 12 rows give three, in every look.
TEST_F(MainWindowTest, MultiSelectionPanelShowsThePileAndTheCount) {
  for (int selected : {2, 12}) {
    for (const Look &look : looks) {
      SCOPED_TRACE(std::to_string(selected) + " " + look.name);
      Prefs::shared().setAppearance(look.appearance);
      Prefs::shared().setTextScale(look.scale);
      auto w = open();
      QSet<QString> ids;
      for (int i = 0; i < selected; ++i) ids.insert(w->state().model().rows()[i].id);
      AppState::shared().setSelection(ids);
      settle();
      ASSERT_NE(find(*w, "multiSelect"), nullptr);
      QQuickItem *count = findIn(find(*w, "multiSelect"), "selectionCount");
      ASSERT_NE(count, nullptr);
      EXPECT_EQ(count->property("text").toString(), QString::number(selected) + " conversations selected");
      const QList<QQuickItem *> cards = allIn(find(*w, "cardFan"), "fanCard");
      ASSERT_EQ(cards.size(), std::min(selected, 3));
      for (int i = 0; i < cards.size(); ++i) {
        // Cards are numbered from the lowest: card 0 is turned by -4, card 1 by 0 and card 2 by 4.
        // Each lies 6 higher than the one before, and since y grows downwards the lift is measured
        // as the first card's y less this one's.
        EXPECT_EQ(cards[i]->rotation(), 4.0 * i - 4.0) << i;
        EXPECT_EQ(cards[0]->y() - cards[i]->y(), 6.0 * i) << i << ": lifted";
        EXPECT_EQ(cards[i]->width(), 220);
        EXPECT_EQ(cards[i]->height(), 130);
      }
      checkShot(*w, look, QStringLiteral("multi-%1").arg(selected), find(*w, "multiSelect"));
    }
  }
  AppState::shared().setSelection({});
}

TEST_F(MainWindowTest, MultiSelectionButtonsActOnTheSelectionOrOnTheirRows) {
  // Each case selects rows 0 and 1 (unread ones, made so below), may then
  // swap the selection for two ids that no row has (the panel stays, the
  // selection's messages are gone), and clicks one button.
  struct Case {
    const char *name;
    bool emptied;
    const char *button;
    bool archived;       // both rows left the list
    int seen;            // how many of the two rows are read afterwards
    bool snoozeTarget;   // the snooze picker was asked for both
    bool moveTarget;
    bool selectionMovedOn;
  };
  // In the first five rows the selection holds both messages. In the last five it names ids that
  // no message has: archive, delete, snooze and move then find nothing to act on, while mark read
  // still reads both messages, since it works on the rows the panel was shown for.
  const QList<Case> cases = {
      {"archive", false, "multiArchive", true, 0, false, false, true},
      {"delete", false, "multiDelete", true, 0, false, false, true},
      {"mark read", false, "multiMarkRead", false, 2, false, false, false},
      {"snooze", false, "multiSnooze", false, 0, true, false, false},
      {"move", false, "multiMove", false, 0, false, true, false},
      {"archive, selection emptied", true, "multiArchive", false, 0, false, false, false},
      {"delete, selection emptied", true, "multiDelete", false, 0, false, false, false},
      {"snooze, selection emptied", true, "multiSnooze", false, 0, false, false, false},
      {"move, selection emptied", true, "multiMove", false, 0, false, false, false},
      {"mark read, selection emptied", true, "multiMarkRead", false, 2, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto w = open();
    // The messages are copied before anything is clicked, because archiving removes them from the
    // model and their positions then belong to others.
    const MailMessage a = w->state().model().rows()[0], b = w->state().model().rows()[1];
    const QString third = w->state().model().rows()[2].id;
    // Both are made unread first, so that a count of 2 afterwards can only come from the button
    // and 0 shows that it left them alone.
    MailEngine::shared().setSeen({a, b}, false, false);
    settle();
    AppState::shared().setSelection({a.id, b.id});
    settle();
    ASSERT_NE(find(*w, "multiSelect"), nullptr);
    if (c.emptied) {
      AppState::shared().setSelection({"gone-1", "gone-2"});
      settle();
      ASSERT_NE(find(*w, "multiSelect"), nullptr) << "the panel stays while two ids are selected";
    }
    // Remembers how many undo steps exist, so that the clean-up at the end takes back what this
    // case did and nothing older.
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    clickItem(*w, "multiSelect", c.button);
    settle();
    // True only if both rows have left the list; one row left behind gives false and fails the
    // archive and delete cases.
    const bool gone = w->state().model().indexOf(a.id) < 0 && w->state().model().indexOf(b.id) < 0;
    EXPECT_EQ(gone, c.archived);
    int seen = 0;
    for (const QString &id : {a.id, b.id}) seen += MailStore::shared().message(id).value_or(MailMessage{}).seen ? 1 : 0;
    EXPECT_EQ(seen, c.seen);
    const auto &snooze = AppState::shared().snoozeTarget();
    EXPECT_EQ(snooze.has_value() && snooze->size() == 2, c.snoozeTarget);
    const auto &move = AppState::shared().moveTarget();
    EXPECT_EQ(move.has_value() && move->size() == 2, c.moveTarget);
    // After archiving or deleting, the selection goes to the row that followed the two, which was
    // remembered before the click while it still had a position.
    if (c.selectionMovedOn) EXPECT_EQ(AppState::shared().selection(), QSet<QString>{third});
    // Put everything back for the next case.
    AppState::shared().setSnoozeTarget(std::nullopt);
    AppState::shared().setMoveTarget(std::nullopt);
    while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
    MailEngine::shared().setToast(std::nullopt);
    AppState::shared().setSelection({});
    settle();
    // The next case takes rows 0 to 2 again. If undo had not brought these back, it would run on
    // other messages and fail for a misleading reason, so the test stops here.
    ASSERT_GE(w->state().model().indexOf(a.id), 0) << "undo brought the rows back";
  }
}

// Runs the scheduled view in the four looks, first empty and then filled, and afterwards presses
// Retry and Cancel. The markup in a subject and in an error text points to a local server, as in
// the test of mail text, so a connection would show that it had been rendered.
TEST_F(MainWindowTest, ScheduledViewListsWaitingThenFailedMailAndActsOnIt) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
  const QString evil = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(server.serverPort());
  std::optional<ComposeDraft> reopened;
  // Cancelling reopens the mail as a draft. The hook catches that draft for the checks below and
  // keeps a compose window from opening.
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &d) { reopened = d; });
  MailStore::shared().exec("DELETE FROM outbox");
  // With a delay of ten seconds, mail due in less than that still counts as just sent and open to
  // undo, not as scheduled. The item "undo-window", due in eight seconds, depends on this value.
  Prefs::shared().setUndoSendSeconds(10);
  AppState::shared().setMailbox(Mailbox::scheduled());

  for (const Look &look : looks) {
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    auto w = open();
    ASSERT_NE(find(*w, "scheduledView"), nullptr);
    EXPECT_NE(find(*w, "scheduledEmpty"), nullptr) << "the empty text shows";
    checkShot(*w, look, "scheduled-empty", find(*w, "scheduledView"));
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);

  const QDateTime now = QDateTime::currentDateTime();
  // Builds a complete outbox item, including the raw message, because Cancel turns that content
  // back into a draft. The id doubles as the left part of the Message-ID, so the ids have to
  // differ.
  const auto item = [&](const char *id, const QString &status, const QDateTime &at, const QString &subject,
                        std::optional<QString> error = std::nullopt) {
    OutboxItem o;
    o.id = id;
    o.account = "acc1";
    o.raw = "From: me@example.org\r\nTo: ada@example.org\r\nSubject: " + subject.toUtf8() +
            "\r\n\r\nHello\r\n";
    o.recipients = {"ada@example.org"};
    o.sendAt = at;
    o.status = status;
    o.error = error;
    o.subject = subject;
    o.toSummary = "Ada";
    o.messageID = QStringLiteral("<%1@example.org>").arg(id);
    return o;
  };
  // Five items are stored and three are to be listed: the waiting one first, then the failed ones
  // by send time, so "failed-early" stands before "failed-late" although it is stored after it.
  // The item inside the undo delay and the one being sent stay out.
  ASSERT_TRUE(MailStore::shared().saveOutboxItem(item("failed-late", "failed", now.addDays(3), "Late failure", evil)));
  ASSERT_TRUE(MailStore::shared().saveOutboxItem(item("failed-early", "failed", now.addDays(-1), "", "550 refused")));
  ASSERT_TRUE(MailStore::shared().saveOutboxItem(item("tomorrow", "pending", now.addDays(1), evil)));
  ASSERT_TRUE(MailStore::shared().saveOutboxItem(item("undo-window", "pending", now.addSecs(8), "In the undo delay")));
  ASSERT_TRUE(MailStore::shared().saveOutboxItem(item("sending", "sending", now.addDays(2), "Being sent")));
  MailEngine::shared().scheduleChange();

  const auto rowTexts = [](MainWindow &w, const char *name) {
    QStringList out;
    for (QQuickItem *i : allIn(find(w, "scheduledList"), QString::fromLatin1(name))) out << i->property("text").toString();
    return out;
  };
  for (const Look &look : looks) {
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    auto w = open();
    // The list hears of the stored items through the engine, so the rows are polled for, up to a
    // minute. Counting them is enough here, as the exact texts are compared next.
    for (int i = 0; i < 600 && rowTexts(*w, "outboxSubject").size() != 3; ++i) QTest::qWait(100);
    // The failed item saved with an empty subject is shown as "(No subject)". The markup comes
    // back as the text it was stored as.
    EXPECT_EQ(rowTexts(*w, "outboxSubject"), QStringList({evil, "(No subject)", "Late failure"}));
    EXPECT_EQ(rowTexts(*w, "outboxError"), QStringList({"550 refused", evil}));
    const QStringList states = rowTexts(*w, "outboxState");
    ASSERT_EQ(states.size(), 3);
    // The waiting row's state is a date in the machine's locale, so it is only checked not to read
    // "Failed".
    EXPECT_NE(states[0], "Failed");
    EXPECT_EQ(states.mid(1), QStringList({"Failed", "Failed"}));
    EXPECT_EQ(rowTexts(*w, "outboxRetry"), QStringList({"Send Now", "Retry", "Retry"}));
    EXPECT_EQ(find(*w, "scheduledEmpty"), nullptr);
    // The subjects are read-only text fields, which allows selecting them with the mouse. The
    // format has to be plain there too, as such a field can show markup just like a label.
    for (QQuickItem *t : allIn(find(*w, "scheduledList"), "outboxSubject")) {
      EXPECT_EQ(t->property("textFormat").toInt(), int(Qt::PlainText));
      EXPECT_TRUE(t->property("readOnly").toBool());
      EXPECT_TRUE(t->property("selectByMouse").toBool()) << "text can be selected";
    }
    checkShot(*w, look, "scheduled-failed", find(*w, "scheduledView"));
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);

  // Retry on the earlier failure: pending now, and gone from the list.
  auto w = open();
  const auto clickNth = [&](const char *name, int n) {
    const QList<QQuickItem *> items = allIn(find(*w, "scheduledList"), QString::fromLatin1(name));
    ASSERT_GT(items.size(), n);
    const QPointF p = items[n]->mapToScene(QPointF(items[n]->width() / 2, items[n]->height() / 2));
    QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  };
  // Index 1 is the earlier failure; index 0 is the waiting mail, whose button in the same place
  // reads "Send Now".
  clickNth("outboxRetry", 1);
  for (int i = 0; i < 600 && rowTexts(*w, "outboxSubject").size() != 2; ++i) QTest::qWait(100);
  EXPECT_EQ(rowTexts(*w, "outboxSubject"), QStringList({evil, "Late failure"}));
  const auto retried = MailStore::shared().outboxItem("failed-early");
  ASSERT_TRUE(retried.has_value());
  // Retry does not remove the item: it is pending again with a send time of about now. That puts
  // it inside the undo delay, which is why it is gone from the list and still in the outbox.
  EXPECT_EQ(retried->status, "pending");
  EXPECT_LE(std::abs(retried->sendAt.secsTo(QDateTime::currentDateTime())), 30);

  // Cancel on the scheduled one: gone from the outbox, reopened as a draft.
  clickNth("outboxCancel", 0);
  for (int i = 0; i < 600 && rowTexts(*w, "outboxSubject").size() != 1; ++i) QTest::qWait(100);
  EXPECT_EQ(rowTexts(*w, "outboxSubject"), QStringList({"Late failure"}));
  EXPECT_FALSE(MailStore::shared().outboxItem("tomorrow").has_value());
  // Cancel does two things, and both are checked: the item leaves the outbox, and its content
  // arrives at the hook as a draft with the subject unchanged.
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->subject, evil);
  EXPECT_TRUE(MailStore::shared().outboxItem("sending").has_value()) << "an item being sent is left alone";

  QTest::qWait(300);
  EXPECT_EQ(connections, 0) << "outbox text made the window fetch an image";
  // The hook refers to a local variable of this test and has to be removed before the test ends,
  // or a later draft would be written to memory that is gone.
  ComposeHooks::setOpenComposeWindow({});
  MailStore::shared().exec("DELETE FROM outbox");
  MailEngine::shared().setToast(std::nullopt);
  AppState::shared().setMailbox(Mailbox::allInboxes());
}

// The scheduled view over mail the engine really sends to an SMTP server
// (aiosmtpd): a server refusing the message's data leaves the row Failed
// with the server's own text; Retry once a server accepts delivers it once;
// Cancel on a row whose item began sending after the list was drawn changes
// nothing, and the message still goes once.
TEST_F(MainWindowTest, ScheduledViewFailsRetriesAndCancelsAgainstAnSMTPServer) {
  // The outbox is emptied first, because the checks below count its items and compare the whole
  // list of rows.
  MailEngine &engine = MailEngine::shared();
  MailStore &store = MailStore::shared();
  store.exec("DELETE FROM outbox");
  std::optional<ComposeDraft> reopened;
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &d) { reopened = d; });
  const QList<Account> stored = engine.accounts();
  ASSERT_FALSE(stored.isEmpty());
  // Sends the first account's mail to the given test server and leaves the other accounts as they
  // were. The transport supplies the password and the certificates that the server's TLS needs. It
  // starts from the untouched `stored` list each time, so switching servers does not build on an
  // earlier change.
  const auto useServer = [&](const test::SMTPServer &server) {
    QList<Account> accounts = stored;
    accounts[0].smtp = {server.host(), server.plainPort(), ConnectionSecurity::startTLS};
    accounts[0].username = "alice";
    engine.setAccounts(accounts);
    OutboxTransport t;
    t.credential = [](const Account &) { return QStringLiteral("s3cret"); };
    t.extraCaCertificates = server.caCertificates();
    t.sendTimeout = 60;
    engine.setOutboxTransport(t);
    return accounts[0];
  };
  // Mail is sent in the background, so each tick is followed by this wait. It ends when nothing is
  // being sent, whether the sending succeeded or failed.
  const auto waitForSends = [&] {
    return QTest::qWaitFor([&] { return engine.sendingCount() == 0; }, 120000);
  };
  const auto letter = [&](const Account &a, const QString &subject) {
    MessageBuilder b;
    b.from = Address{"Alice", a.email};
    b.to = {Address{"Bob", "bob@example.net"}};
    b.subject = subject;
    b.text = "Hello Bob,\n";
    b.messageID = "<" + subject.toLower().replace(' ', '-') + "@example.org>";
    b.date = QDateTime::currentDateTimeUtc();
    return b;
  };

  test::SMTPServer::Options refusing;
  refusing.users = QJsonObject{{"alice", "s3cret"}};
  // The server lets the account log in and takes the message, and refuses only once the data is
  // complete. The failure is thus a reply to the message itself and not to the connection or the
  // login.
  refusing.refuseData = "554 5.6.0 Message refused by policy";
  test::SMTPServer refuser(refusing);
  ASSERT_TRUE(refuser.isRunning()) << refuser.error().toStdString();
  const Account viaRefuser = useServer(refuser);
  AppState::shared().setMailbox(Mailbox::scheduled());
  auto w = open();

  const auto rowTexts = [&](const char *name) {
    QStringList out;
    for (QQuickItem *i : allIn(find(*w, "scheduledList"), QString::fromLatin1(name))) out << i->property("text").toString();
    return out;
  };
  const auto clickNth = [&](const char *name, int n) {
    const QList<QQuickItem *> items = allIn(find(*w, "scheduledList"), QString::fromLatin1(name));
    ASSERT_GT(items.size(), n) << name;
    const QPointF p = items[n]->mapToScene(QPointF(items[n]->width() / 2, items[n]->height() / 2));
    QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  };

  // Refused at the final dot: Failed, with the server's text, and Retry.
  // Sent at once: the window's engine keeps its own undo delay.
  ASSERT_TRUE(engine.send(viaRefuser, letter(viaRefuser, "Budget"), QDateTime::currentDateTime(), false, std::nullopt));
  // tick() has the engine look for due mail at once, so the test does not depend on when the
  // engine's own timer runs.
  engine.tick();
  ASSERT_TRUE(waitForSends());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts("outboxSubject") == QStringList{"Budget"}; }, 60000))
      << rowTexts("outboxSubject").join('|').toStdString() << " toast: " << engine.toastText().toStdString()
      << " outbox: " << store.outbox().size();
  EXPECT_EQ(rowTexts("outboxState"), QStringList{"Failed"});
  ASSERT_EQ(rowTexts("outboxError").size(), 1);
  EXPECT_TRUE(rowTexts("outboxError")[0].contains("554 5.6.0 Message refused by policy"))
      << rowTexts("outboxError")[0].toStdString();
  EXPECT_EQ(rowTexts("outboxRetry"), QStringList{"Retry"});
  // The server also records the message it refused, so the size counts attempts and not
  // deliveries.
  EXPECT_EQ(refuser.messages().size(), 1) << "one attempt";
  // Three more rounds with the failed item in the outbox: if the engine picked failed mail up
  // again, the refusing server would have seen a second attempt.
  for (int i = 0; i < 3; ++i) engine.tick();
  ASSERT_TRUE(waitForSends());
  EXPECT_EQ(refuser.messages().size(), 1) << "a failed item is never sent again on its own";

  // Retry once a server accepts: delivered once, and the list is empty.
  test::SMTPServer::Options accepting;
  accepting.users = QJsonObject{{"alice", "s3cret"}};
  test::SMTPServer good(accepting);
  ASSERT_TRUE(good.isRunning()) << good.error().toStdString();
  // The account now points to the server that accepts, while the failed item is still in the
  // outbox. Retry has to deliver it through the new settings.
  const Account viaGood = useServer(good);
  clickNth("outboxRetry", 0);
  engine.tick();
  ASSERT_TRUE(waitForSends());
  ASSERT_TRUE(QTest::qWaitFor([&] { return find(*w, "scheduledEmpty") != nullptr; }, 60000));
  // Further rounds after the delivery show that the item is not sent again. The single message on
  // the server and the empty outbox then confirm each other.
  for (int i = 0; i < 3; ++i) engine.tick();
  ASSERT_TRUE(waitForSends());
  ASSERT_EQ(good.messages().size(), 1);
  EXPECT_TRUE(good.messages()[0].data.contains("Subject: Budget"));
  EXPECT_EQ(refuser.messages().size(), 1);
  EXPECT_TRUE(store.outbox().isEmpty());

  // Cancel on a row drawn before its item began sending: Send Now and the
  // tick that claims it run before the list hears of the change.
  ASSERT_TRUE(engine.send(viaGood, letter(viaGood, "Minutes"), QDateTime::currentDateTime().addDays(1), false,
                          std::nullopt));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts("outboxSubject") == QStringList{"Minutes"}; }, 60000));
  EXPECT_EQ(rowTexts("outboxRetry"), QStringList{"Send Now"});
  // The id has to be taken now: the item leaves the outbox once it is sent. lastQueued has a value
  // here because the send just before succeeded.
  const QString id = *engine.lastQueued();
  engine.setToast(std::nullopt);
  // retrySend and tick are called directly, one after the other, without going back to the event
  // loop. The engine has then claimed the item while the list still draws the old row, which the
  // next two assertions confirm.
  engine.retrySend(id);
  engine.tick();
  ASSERT_EQ(store.outboxItem(id).value_or(OutboxItem{}).status, "sending");
  ASSERT_EQ(rowTexts("outboxSubject"), QStringList{"Minutes"}) << "the row is still drawn";
  // The click hits a row that is out of date. The item is already being sent, so nothing may be
  // cancelled: no draft is opened and no toast says that sending was cancelled.
  clickNth("outboxCancel", 0);
  EXPECT_FALSE(reopened.has_value()) << "a message being sent was reopened as a draft";
  EXPECT_NE(engine.toastText(), "Sending cancelled");
  ASSERT_TRUE(waitForSends());
  for (int i = 0; i < 3; ++i) engine.tick();
  ASSERT_TRUE(waitForSends());
  ASSERT_TRUE(QTest::qWaitFor([&] { return find(*w, "scheduledEmpty") != nullptr; }, 60000));
  // Two in all on this server: "Budget" from before and "Minutes" once. Three would mean that the
  // late Cancel or the extra ticks had caused a second sending.
  ASSERT_EQ(good.messages().size(), 2) << "the message went once";
  EXPECT_TRUE(good.messages()[1].data.contains("Subject: Minutes"));
  EXPECT_FALSE(reopened.has_value());
  EXPECT_TRUE(store.outbox().isEmpty());

  // The window goes first, so that it no longer follows the engine while the accounts and the
  // transport are put back.
  w.reset();
  engine.setAccounts(stored);
  engine.setOutboxTransport(OutboxTransport{});
  ComposeHooks::setOpenComposeWindow({});
  engine.setToast(std::nullopt);
  AppState::shared().setMailbox(Mailbox::allInboxes());
}

// The popup of that object name, by QObject search (popups are no items).
QObject *popup(MainWindow &w, const char *name) { return w.window()->findChild<QObject *>(QString::fromLatin1(name)); }

TEST_F(MainWindowTest, SnoozePickerChoosesByClickOrDigitAndEveryWayOfClosingClearsItsTarget) {
  Prefs::shared().setAppearance(AppearanceMode::light);
  for (const Look &look : looks) {
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    auto w = open();
    AppState::shared().setSnoozeTarget(QList<MailMessage>{w->state().model().rows()[0]});
    settle();
    QObject *picker = popup(*w, "snoozePicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->property("opened").toBool() || picker->property("visible").toBool());
    QTest::qWait(300);
    checkShot(*w, look, "snooze-picker", popupItem(picker));
    const QList<QQuickItem *> presets = allIn(w->window()->contentItem(), "snoozePreset");
    // The number depends on the real time of day, as the clock is not replaced in this test: six
    // presets before 17:00 and five after it, when "This evening" is no longer offered.
    EXPECT_GE(presets.size(), 5);
    EXPECT_LE(presets.size(), 6);
    // The picker follows the target in AppState: setting it opens the picker, and clearing it
    // closes the picker without a click.
    AppState::shared().setSnoozeTarget(std::nullopt);
    settle();
    EXPECT_FALSE(picker->property("visible").toBool());
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);

  // How the picker goes; `snoozed` says whether the message was snoozed.
  enum class Way { escape, outside, digit, click, custom };
  // A case names the sheet, a function that asks for it and one that says whether the request is
  // still set. One loop can thus run the snooze, move, label and rule sheets, although each keeps
  // its target in a different place.
  struct Case {
    const char *name;
    const char *sheet;  // the popup's object name
    std::function<void()> ask;
    std::function<bool()> asked;
    Way way;
    bool snoozed;
  };
  const auto snoozeAsk = [](const MailMessage &m) { AppState::shared().setSnoozeTarget(QList<MailMessage>{m}); };
  const auto snoozeAsked = [] { return AppState::shared().snoozeTarget().has_value(); };
  auto w = open();
  // The message is row 1 and `after` is the row below it, which is where the selection goes when
  // the message is snoozed and leaves the list.
  const MailMessage first = w->state().model().rows()[1];
  const QString after = w->state().model().rows()[2].id;
  const QList<Case> cases = {
      {"snooze: Escape", "snoozePicker", [&] { snoozeAsk(first); }, snoozeAsked, Way::escape, false},
      {"snooze: a click outside", "snoozePicker", [&] { snoozeAsk(first); }, snoozeAsked, Way::outside, false},
      {"snooze: digit 1", "snoozePicker", [&] { snoozeAsk(first); }, snoozeAsked, Way::digit, true},
      {"snooze: a click on a preset", "snoozePicker", [&] { snoozeAsk(first); }, snoozeAsked, Way::click, true},
      {"snooze: the custom moment", "snoozePicker", [&] { snoozeAsk(first); }, snoozeAsked, Way::custom, true},
      {"move: Escape", "movePicker", [&] { AppState::shared().setMoveTarget(QList<MailMessage>{first}); },
       [] { return AppState::shared().moveTarget().has_value(); }, Way::escape, false},
      {"move: a click outside", "movePicker", [&] { AppState::shared().setMoveTarget(QList<MailMessage>{first}); },
       [] { return AppState::shared().moveTarget().has_value(); }, Way::outside, false},
      {"label: Done", "labelPicker", [&] { AppState::shared().setLabelTarget(QList<MailMessage>{first}); },
       [] { return AppState::shared().labelTarget().has_value(); }, Way::click, false},
      {"label: Escape", "labelPicker", [&] { AppState::shared().setLabelTarget(QList<MailMessage>{first}); },
       [] { return AppState::shared().labelTarget().has_value(); }, Way::escape, false},
      {"rule: Escape", "sheet:Rule", [&] { AppState::shared().setRuleDraft(MailRule{}); },
       [] { return AppState::shared().ruleDraft().has_value(); }, Way::escape, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppState::shared().setSelection({first.id});
    settle();
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    c.ask();
    settle();
    QObject *sheet = popup(*w, c.sheet);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->property("visible").toBool());
    const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
    // Plays out the chosen way of closing. The click outside goes to a point near the window's
    // corner that the centred sheet does not cover.
    switch (c.way) {
      case Way::escape: QTest::keyClick(w->window(), Qt::Key_Escape); break;
      case Way::outside: QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); break;
      case Way::digit: QTest::keyClick(w->window(), Qt::Key_1); break;
      case Way::click: {
        // For the snooze picker a click means the third preset. For the label sheet this value
        // only stands in until its closing button has been found below.
        QQuickItem *target = std::string(c.sheet) == "snoozePicker"
                                 ? allIn(w->window()->contentItem(), "snoozePreset").value(2)
                                 : sheet->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(target, nullptr);
        if (std::string(c.sheet) != "snoozePicker") {
          // The sheet's closing button.
          QQuickItem *close = nullptr;
          // Looks for the closing button by its text, "Close" or "Done"; with several matches the
          // last one visited is used. The search starts at the parent of the sheet's content, so
          // buttons beside the content are found as well.
          std::function<void(QQuickItem *)> scan = [&](QQuickItem *i) {
            if (i->property("text").toString() == "Close" || i->property("text").toString() == "Done") close = i;
            for (QQuickItem *k : i->childItems()) scan(k);
          };
          scan(sheet->property("contentItem").value<QQuickItem *>()->parentItem());
          ASSERT_NE(close, nullptr);
          target = close;
        }
        QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(target));
        break;
      }
      case Way::custom: {
        QQuickItem *button = findIn(w->window()->contentItem(), "snoozeCustom");
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(button));
        break;
      }
    }
    settle();
    // A target left behind would keep the request alive: the sheet could open again by itself, or
    // asking for the same message again would change nothing.
    EXPECT_FALSE(c.asked()) << "the target stays set";
    EXPECT_FALSE(sheet->property("visible").toBool());
    const auto stored = MailStore::shared().message(first.id);
    ASSERT_TRUE(stored.has_value());
    // A stored snooze counts only if it ends in the future, the same rule that ListLogic applies
    // to the rows.
    EXPECT_EQ(stored->snoozeUntil.has_value() && *stored->snoozeUntil > QDateTime::currentDateTime(), c.snoozed);
    // Checked only when the message was snoozed. A sheet that is closed without a choice leaves
    // the message in the list, and there is no reason for the selection to move.
    if (c.snoozed) EXPECT_EQ(AppState::shared().selection(), QSet<QString>{after}) << "the selection moved on first";
    while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
    MailEngine::shared().setToast(std::nullopt);
    settle();
  }
  AppState::shared().setSelection({});
}

// The digit keys choose among the presets of the moment the picker opens: at
// 17:00 "This evening" is gone and 2 is "Tomorrow"; a digit without a preset
// leaves the picker open and snoozes nothing; the custom line starts at the
// same time tomorrow.
TEST_F(MainWindowTest, SnoozeDigitsChooseThePresetsOfTheMomentThePickerOpens) {
  // A Friday at least a week ahead, so that every moment lies in the future.
  QDate friday = QDate::currentDate().addDays(7);
  while (friday.dayOfWeek() != Qt::Friday) friday = friday.addDays(1);
  // Days are counted from that Friday: 1 is the Saturday, 3 the Monday and 30 the "In a month"
  // preset.
  const auto at = [&](int days, int hour, int minute) { return QDateTime(friday.addDays(days), QTime(hour, minute)); };
  struct Case {
    const char *name;
    QDateTime now;
    Qt::Key key;
    std::optional<QDateTime> until;  // none: the picker stays open
  };
  // At 17:00 five presets remain: later today, tomorrow, the weekend, next week and a month. So 2
  // is Saturday 08:00 as "tomorrow" and 3 is Saturday 09:00 as "this weekend", while 6 has nothing
  // to choose. A minute earlier "This evening" still holds place 2.
  const QList<Case> cases = {
      {"16:59: 2 is this evening", at(0, 16, 59), Qt::Key_2, at(0, 18, 0)},
      {"17:00: 2 is tomorrow", at(0, 17, 0), Qt::Key_2, at(1, 8, 0)},
      {"17:00: 3 is Saturday at 9", at(0, 17, 0), Qt::Key_3, at(1, 9, 0)},
      {"17:00: 4 is Monday at 8", at(0, 17, 0), Qt::Key_4, at(3, 8, 0)},
      {"17:00: 5 is 30 days on", at(0, 17, 0), Qt::Key_5, at(30, 8, 0)},
      {"23:00: 1 is three hours on, past midnight", at(0, 23, 0), Qt::Key_1, at(1, 2, 0)},
      {"17:00: 6 has no preset", at(0, 17, 0), Qt::Key_6, std::nullopt},
  };
  auto w = open();
  QObject *sheet = popup(*w, "snoozePicker");
  ASSERT_NE(sheet, nullptr);
  // The model is first looked for below the popup and then in the whole window, since where it
  // hangs in the object tree depends on how the QML declares it.
  auto *picker = sheet->findChild<SnoozePickerModel *>();
  if (!picker) picker = w->window()->findChild<SnoozePickerModel *>();
  ASSERT_NE(picker, nullptr);
  const MailMessage target = w->state().model().rows()[1];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QDateTime now = c.now;
    // The clock is replaced before the target is set, because the presets are worked out when the
    // picker opens. The time is captured by value, so the function stays valid after this pass of
    // the loop.
    picker->setClock([now] { return now; });
    AppState::shared().setSelection({target.id});
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    AppState::shared().setSnoozeTarget(QList<MailMessage>{target});
    // Waits for "opened", which comes only after the entrance animation; a digit sent earlier
    // might not reach the picker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 60000));
    QTest::keyClick(w->window(), c.key);
    settle();
    const auto stored = MailStore::shared().message(target.id);
    ASSERT_TRUE(stored.has_value());
    // With a preset the message is snoozed to that exact moment and the picker closes. Without one
    // it has to stay open, so Escape is needed to clear the target before the next case.
    if (c.until) {
      EXPECT_EQ(stored->snoozeUntil.value_or(QDateTime()), *c.until)
          << stored->snoozeUntil.value_or(QDateTime()).toString(Qt::ISODate).toStdString();
      EXPECT_FALSE(sheet->property("visible").toBool());
      EXPECT_FALSE(AppState::shared().snoozeTarget().has_value());
    } else {
      EXPECT_FALSE(stored->snoozeUntil.has_value() && *stored->snoozeUntil > QDateTime::currentDateTime());
      EXPECT_TRUE(sheet->property("visible").toBool()) << "a digit without a preset closed the picker";
      QTest::keyClick(w->window(), Qt::Key_Escape);
      settle();
      EXPECT_FALSE(AppState::shared().snoozeTarget().has_value());
    }
    while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
    MailEngine::shared().setToast(std::nullopt);
    settle();
  }

  // Opened at 14:20: the custom line shows 14:20 tomorrow.
  picker->setClock([&] { return at(0, 14, 20); });
  AppState::shared().setSnoozeTarget(QList<MailMessage>{target});
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 60000));
  // Read from the model and not from the screen, so the check does not depend on how the locale
  // writes the moment.
  EXPECT_EQ(picker->custom(), at(1, 14, 20));
  QTest::keyClick(w->window(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(AppState::shared().snoozeTarget().has_value());
  AppState::shared().setSelection({});
}

// Measures the distance between the sender's name and the number of messages in the rows of
// conversations, to see that the number stands right after the name.
TEST_F(MainWindowTest, TheThreadCountFollowsTheName) {
  auto w = open();
  int checked = 0;
  for (int i = 0; i < 12; ++i) {
    QQuickItem *row = rowItem(*w, i);
    // A row without an item or without a thread count is no conversation in view and is passed
    // over; `checked` at the end makes sure that at least one row was measured.
    if (!row) continue;
    QQuickItem *count = findIn(row, "rowThreadCount");
    if (!count) continue;
    QQuickItem *name = findIn(row, "rowName");
    ASSERT_NE(name, nullptr);
    SCOPED_TRACE(name->property("text").toString().toStdString());
    // A short name ends at its natural width, a long one is cut off at the width of its box, so
    // the smaller of the two counts. With x 40, natural width 90 and box 200 the name ends at 130
    // and the number is expected at 135.
    const double nameEnd = name->x() + std::min(name->implicitWidth(), name->width());
    EXPECT_EQ(count->x(), nameEnd + 5) << "the count is not beside the name";
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no row of a conversation in view";
}

TEST_F(MainWindowTest, MovePickerNarrowsByTypingAndMovesTheTargets) {
  for (const Look &look : looks) {
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    auto w = open();
    AppState::shared().setMoveTarget(QList<MailMessage>{w->state().model().rows()[0]});
    settle();
    QTest::qWait(300);
    checkShot(*w, look, "move-picker", popupItem(popup(*w, "movePicker")));
    AppState::shared().setMoveTarget(std::nullopt);
    settle();
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);

  auto w = open();
  const MailMessage target = w->state().model().rows()[0];
  // The rest of the test expects "INBOX" to be missing from the folders and "Archive" to be
  // offered, which holds only for a target that lies in the inbox.
  ASSERT_EQ(target.folder, "INBOX");
  const QString after = w->state().model().rows()[1].id;
  AppState::shared().setSelection({target.id});
  AppState::shared().setMoveTarget(QList<MailMessage>{target});
  settle();
  QObject *picker = popup(*w, "movePicker");
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->property("visible").toBool());
  // Reads the paths from the drawn rows on each call, so the same function serves before and after
  // typing.
  const auto paths = [&] {
    QStringList out;
    for (QQuickItem *i : allIn(find(*w, "moveFolders"), "moveFolderPath")) out << i->property("text").toString();
    return out;
  };
  EXPECT_FALSE(paths().contains("INBOX")) << "the targets' own folder is offered";
  EXPECT_TRUE(paths().contains("Archive"));
  const auto archiveRow = [&]() -> QQuickItem * {
    for (QQuickItem *i : allIn(find(*w, "moveFolders"), "moveFolder"))
      if (QQuickItem *path = findIn(i, "moveFolderPath"); path && path->property("text") == "Archive") return i;
    return nullptr;
  };
  // A QPointer turns null when its item is destroyed. A plain pointer could equal the address of a
  // new row created in the same place, and the check after typing would then pass by accident.
  const QPointer<QQuickItem> archiveBefore = archiveRow();
  ASSERT_NE(archiveBefore, nullptr);
  // Typed without clicking first, so the search field must have the focus as soon as the picker is
  // open. The capitals also find "Archive", as the search ignores letter case.
  for (const char c : {'A', 'R', 'C', 'H'}) QTest::keyClick(w->window(), c);
  settle();
  EXPECT_EQ(paths(), QStringList{"Archive"});
  EXPECT_EQ(archiveRow(), archiveBefore.data()) << "typing made the kept folder's row again";
  QQuickItem *row = findIn(find(*w, "moveFolders"), "moveFolder");
  ASSERT_NE(row, nullptr);
  const qsizetype undoBefore = MailEngine::shared().undoStack().size();
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier,
                    row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  settle();
  EXPECT_FALSE(AppState::shared().moveTarget().has_value());
  EXPECT_FALSE(picker->property("visible").toBool());
  EXPECT_EQ(AppState::shared().selection(), QSet<QString>{after}) << "the selection moved on first";
  // A message that has been moved is in the engine's hidden set, which keeps it out of the lists
  // while the undo step still exists.
  EXPECT_TRUE(MailEngine::shared().hidden().contains(target.id));
  EXPECT_EQ(MailEngine::shared().toastText(), "Moved to Archive");
  while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
  MailEngine::shared().setToast(std::nullopt);
  AppState::shared().setSelection({});
  settle();
}

// Targets from two accounts are given together. A folder belongs to one account, so choosing it
// can move only the messages of that account, and the other target must stay.
TEST_F(MainWindowTest, MovePickerMovesOnlyTheTargetsOfTheChosenFoldersAccount) {
  auto w = open();
  std::optional<MailMessage> first, second;
  // Takes the first row and then the first row of any other account. They may be far apart in the
  // list, which does not matter, as the targets are set directly and not by selecting rows.
  for (const MailMessage &m : w->state().model().rows()) {
    if (!first) first = m;
    else if (m.account != first->account) {
      second = m;
      break;
    }
  }
  ASSERT_TRUE(first && second) << "the fixture lists two accounts";
  AppState::shared().setMoveTarget(QList<MailMessage>{*first, *second});
  settle();
  const QList<QQuickItem *> accountTexts = allIn(find(*w, "moveFolders"), "moveFolderAccount");
  ASSERT_FALSE(accountTexts.isEmpty());
  // With targets from two accounts, folders of the same name would look alike, so each row has to
  // say which account it belongs to.
  for (QQuickItem *t : accountTexts) EXPECT_FALSE(t->property("text").toString().isEmpty()) << "two accounts name theirs";
  for (const char c : {'R', 'e', 'c', 'e', 'i', 'p', 't', 's'}) QTest::keyClick(w->window(), c);
  settle();
  const QList<QQuickItem *> rows = allIn(find(*w, "moveFolders"), "moveFolder");
  // One "Receipts" per account is expected: the folders of different accounts are not merged by
  // name.
  ASSERT_EQ(rows.size(), 2) << "Receipts of each account";
  const qsizetype undoBefore = MailEngine::shared().undoStack().size();
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier,
                    rows[0]->mapToScene(QPointF(rows[0]->width() / 2, rows[0]->height() / 2)).toPoint());
  settle();
  // The first row belongs to the account of the first target, so that message is hidden and the
  // second is not.
  EXPECT_TRUE(MailEngine::shared().hidden().contains(first->id));
  EXPECT_FALSE(MailEngine::shared().hidden().contains(second->id)) << "the other account's target moved too";
  EXPECT_EQ(MailEngine::shared().toastText(), "Moved to Receipts");
  while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
  MailEngine::shared().setToast(std::nullopt);
  settle();
}

// The messages of a target's conversation in its folder, as stored now.
QList<MailMessage> conversationOf(const MailMessage &m) {
  return MailStore::shared().threadInFolder(m.threadID, m.account, m.folder, 500);
}
// Whether every message of the conversation carries the label; `none`: no
// message does.
bool carries(const MailMessage &m, const QString &label, bool none = false) {
  // An empty conversation gives false in both modes. Without that, a conversation that had left
  // the folder would satisfy the loop below and count as carrying the label, or as free of it.
  const QList<MailMessage> c = conversationOf(m);
  if (c.isEmpty()) return false;
  // One comparison serves both modes: with `none` false, a message that lacks the label ends the
  // loop; with `none` true, one that has it does. Only a conversation in which no message fails
  // returns true.
  for (const MailMessage &x : c)
    if (x.labels.contains(label) == none) return false;
  return true;
}
void typeInto(QWindow *window, const char *text) {
  for (const char *c = text; *c; ++c) QTest::keyClick(window, *c);
}
// No value means that no label of that name is stored, which is how the test tells a deleted label
// from one with another colour.
std::optional<QString> storedLabelColor(const QString &name) {
  for (const MailLabel &l : MailStore::shared().labels())
    if (l.name == name) return l.colorHex;
  return std::nullopt;
}

// Photographs the picker first and then follows two conversations through a label's life: put on,
// taken off, added by name, recoloured and deleted. The label table and the labels on the messages
// are checked separately, since deleting changes only the first.
TEST_F(MainWindowTest, LabelPickerTogglesAddsAndDeletesLabelsOnTheTargetsConversations) {
  for (const Look &look : looks) {
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    auto w = open();
    AppState::shared().setLabelTarget(QList<MailMessage>{w->state().model().rows()[0]});
    settle();
    QTest::qWait(300);
    checkShot(*w, look, "label-picker", popupItem(popup(*w, "labelPicker")));
    AppState::shared().setLabelTarget(std::nullopt);
    settle();
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);

  auto w = open();
  MailStore &store = MailStore::shared();
  // Two conversations of the Gmail account: one carrying Work, one not.
  QString gmail;
  for (const Account &a : AccountStore::shared().accounts())
    if (a.isGmail()) gmail = a.id;
  ASSERT_FALSE(gmail.isEmpty()) << "the fixture has a Gmail account";
  // Collects two rows of that account which belong to different threads. Two messages of one
  // thread would share a conversation, and the mixed state that is needed below could not be set
  // up.
  QList<MailMessage> targets;
  for (const MailMessage &m : w->state().model().rows())
    if (m.account == gmail && targets.size() < 2 && (targets.isEmpty() || targets[0].threadID != m.threadID))
      targets << m;
  ASSERT_EQ(targets.size(), 2);
  // Keeps the labels of every message in both conversations, not just of the two targets, because
  // a click on a label changes whole conversations.
  QMap<QString, QStringList> original;
  for (const MailMessage &t : targets)
    for (const MailMessage &m : conversationOf(t)) original[m.id] = m.labels;
  // Sets or clears "Work" on a whole conversation directly in the store. It is removed first and
  // then added, so a message that had it already does not get it twice.
  const auto setWork = [&](const MailMessage &t, bool on) {
    for (const MailMessage &m : conversationOf(t)) {
      QStringList l = m.labels;
      l.removeAll("Work");
      if (on) l << "Work";
      store.setLabels(m.id, l);
    }
  };
  // One conversation with the label and one without is the mixed state, which the picker must show
  // as not checked.
  setWork(targets[0], true);
  setWork(targets[1], false);

  AppState::shared().setLabelTarget(targets);
  settle();
  QObject *picker = popup(*w, "labelPicker");
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->property("visible").toBool());
  auto *model = picker->findChild<LabelPickerModel *>();
  ASSERT_NE(model, nullptr);
  // Returns the names of the drawn rows in their order. The stored labels come first, and the
  // folder names after them are compared separately, using the size of `stored` as the border.
  const auto names = [&] {
    QStringList out;
    for (QQuickItem *i : allIn(find(*w, "labelRows"), "labelRow")) out << i->property("name").toString();
    return out;
  };
  const auto row = [&](const QString &name) -> QQuickItem * {
    for (QQuickItem *i : allIn(find(*w, "labelRows"), "labelRow"))
      if (i->property("name").toString() == name) return i;
    return nullptr;
  };
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  const auto waitFor = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };

  // The stored labels by name, then the Gmail account's folders no label
  // names, shown as the folder rows.
  QStringList stored;
  for (const MailLabel &l : store.labels()) stored << l.name;
  ASSERT_TRUE(stored.contains("Receipts"));
  EXPECT_EQ(names().mid(0, stored.size()), stored);
  // The account's other folders do not appear as rows: "Receipts" is stored as a label, and
  // folders with a role of their own, such as the inbox, are left out by gmailLabelPaths.
  EXPECT_EQ(names().mid(stored.size()), QStringList{"Projects/2024"}) << "Receipts is a stored label already";
  ASSERT_NE(row("Projects/2024"), nullptr);
  EXPECT_FALSE(row("Projects/2024")->property("stored").toBool());

  ASSERT_NE(row("Work"), nullptr);
  EXPECT_FALSE(row("Work")->property("checked").toBool()) << "one conversation lacks it";
  // From the mixed state the first click puts the label on both conversations, and only a second
  // click, when all carry it, takes it off. The label thus never ends up swapped between the two.
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(row("Work")));
  // The labels and the check mark are polled for one after the other: the store is changed first,
  // and the row follows when the model has heard of it.
  EXPECT_TRUE(waitFor([&] { return carries(targets[0], "Work") && carries(targets[1], "Work"); }))
      << "the click puts Work on both";
  EXPECT_TRUE(waitFor([&] { return row("Work") && row("Work")->property("checked").toBool(); }));
  EXPECT_TRUE(picker->property("visible").toBool()) << "the sheet stays open";
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(row("Work")));
  EXPECT_TRUE(waitFor([&] { return carries(targets[0], "Work", true) && carries(targets[1], "Work", true); }))
      << "the second click takes it off both";
  EXPECT_TRUE(waitFor([&] { return row("Work") && !row("Work")->property("checked").toBool(); }));

  // Add: the trimmed name with the chosen colour, in name order, on the
  // targets, and the field emptied; Return in the field adds.
  QQuickItem *field = find(*w, "labelNewName");
  QQuickItem *add = find(*w, "labelAdd");
  ASSERT_TRUE(field && add);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(field));
  // A name made only of blanks is empty once trimmed, so the Add button must stay disabled, and
  // Return must neither store a label nor close the sheet.
  typeInto(w->window(), "   ");
  settle();
  EXPECT_FALSE(add->property("enabled").toBool()) << "a name of blanks";
  const qsizetype labelsBefore = store.labels().size();
  QTest::keyClick(w->window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(store.labels().size(), labelsBefore) << "Return with blanks stored something";
  EXPECT_TRUE(picker->property("visible").toBool()) << "Return in the field closed the sheet";
  // The colour is set on the model directly; the test covers what Add does with it and not how a
  // colour is picked. The blanks typed after the name below have to be trimmed away.
  model->setNewColor(QColor("#12AB34"));
  typeInto(w->window(), "Trips  ");
  QTest::keyClick(w->window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(storedLabelColor("Trips"), QString("#12AB34"));
  EXPECT_EQ(names().count("Trips"), 1);
  // The expected order is read from the store again, since the new label has its place within the
  // sorted names and not at the end.
  stored.clear();
  for (const MailLabel &l : store.labels()) stored << l.name;
  EXPECT_EQ(names().mid(0, stored.size()), stored) << "in name order";
  EXPECT_TRUE(waitFor([&] { return carries(targets[0], "Trips") && carries(targets[1], "Trips"); }));
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_TRUE(picker->property("visible").toBool());

  // Adding a name that exists recolours it and leaves it on the targets
  // that carry it all.
  model->setNewColor(QColor("#FF8800"));
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(field));
  typeInto(w->window(), "Trips");
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(add));
  settle();
  // Only the colour changes and the name stays single, so Add on an existing name updates the
  // label and does not make a second one.
  EXPECT_EQ(storedLabelColor("Trips"), QString("#FF8800"));
  EXPECT_EQ(names().count("Trips"), 1);
  // The labels must still be there after the engine has reported the change. Checked at once, a
  // removal that comes a little later would be missed.
  QTest::qWait(400);  // past the engine's report of a change
  EXPECT_TRUE(carries(targets[0], "Trips") && carries(targets[1], "Trips")) << "Add took the label off";

  // Delete Label from the row's menu: gone from the list and the table,
  // still on the messages.
  QTest::mouseClick(w->window(), Qt::RightButton, Qt::NoModifier, centre(row("Trips")));
  settle();
  QQuickItem *remove = findIn(w->window()->contentItem(), "deleteLabel");
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(remove));
  settle();
  EXPECT_FALSE(names().contains("Trips"));
  EXPECT_FALSE(storedLabelColor("Trips").has_value());
  // Deleting removes the label from the table of names and colours only; the messages keep the
  // text. The labels saved at the start are therefore written back below, which also takes "Trips"
  // off them.
  EXPECT_TRUE(carries(targets[0], "Trips") && carries(targets[1], "Trips"));

  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "labelDone")));
  settle();
  EXPECT_FALSE(picker->property("visible").toBool());
  EXPECT_FALSE(AppState::shared().labelTarget().has_value());
  for (auto i = original.begin(); i != original.end(); ++i) store.setLabels(i.key(), i.value());
  MailEngine::shared().setToast(std::nullopt);
  settle();
}

// After each way of closing, j and e must work again. This matters because single letters are
// shortcuts only while no sheet is open, so a sheet that did not close properly would leave the
// keyboard dead.
TEST_F(MainWindowTest, LabelKeyOpensThePickerAndEveryWayOfClosingGivesTheKeysBack) {
  EngineMailActions actions(MailEngine::shared());
  // The shortcut handler is made here with its own actions, because the window does not install
  // it. It is created before the window and so outlives it.
  KeyboardShortcuts keys(Prefs::shared(), AppState::shared(), &actions);
  keys.install();
  auto w = open();
  enum class Way { escape, done, outside, returnKey, toggle };
  struct Case {
    const char *name;
    Way way;
  };
  const QList<Case> cases = {
      {"Escape", Way::escape},          {"Done", Way::done}, {"a click outside", Way::outside},
      {"Return", Way::returnKey},       {"a toggle, then Done", Way::toggle},
  };
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<MailMessage> rows = w->state().model().rows();
    ASSERT_GE(rows.size(), 4);
    const MailMessage first = rows[1];
    const QString next = rows[2].id;
    // The lambda is called at once, which allows the map to be const. It holds the labels of the
    // whole conversation, as the toggle case changes them.
    const QMap<QString, QStringList> original = [&] {
      QMap<QString, QStringList> out;
      for (const MailMessage &m : conversationOf(first)) out[m.id] = m.labels;
      return out;
    }();
    AppState::shared().setSelection({first.id});
    settle();
    QTest::keyClick(w->window(), Qt::Key_L);
    settle();
    ASSERT_TRUE(AppState::shared().labelTarget().has_value()) << "l asks for the picker";
    QObject *picker = popup(*w, "labelPicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->property("visible").toBool());
    // The toggle case clicks the first label and then falls through to the Done button, so it
    // closes the sheet in the same way with a change made before it.
    switch (c.way) {
      case Way::escape: QTest::keyClick(w->window(), Qt::Key_Escape); break;
      case Way::returnKey: QTest::keyClick(w->window(), Qt::Key_Return); break;
      case Way::outside: QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); break;
      case Way::toggle: {
        QQuickItem *label = findIn(find(*w, "labelRows"), "labelRow");
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(label));
        settle();
        [[fallthrough]];
      }
      case Way::done: QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "labelDone"))); break;
    }
    settle();
    EXPECT_FALSE(AppState::shared().labelTarget().has_value()) << "the target stays set";
    EXPECT_FALSE(picker->property("visible").toBool());
    QTest::keyClick(w->window(), Qt::Key_J);
    settle();
    // j selects the row below the message the sheet was opened for, which shows that neither the
    // selection nor the current row was lost meanwhile.
    EXPECT_EQ(AppState::shared().selection(), QSet<QString>{next}) << "j moves on";
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    QTest::keyClick(w->window(), Qt::Key_E);
    settle();
    // The second key acts on mail and not just on the selection, so it also shows that the actions
    // behind the shortcuts are reached again. Undo brings the message back for the next case.
    EXPECT_TRUE(MailEngine::shared().hidden().contains(next)) << "e archives";
    while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
    for (auto i = original.begin(); i != original.end(); ++i) MailStore::shared().setLabels(i.key(), i.value());
    MailEngine::shared().setToast(std::nullopt);
    AppState::shared().setSelection({});
    // Waits for the engine to report the restored labels and the undo, so that the next case reads
    // its rows from a list that has come to rest.
    QTest::qWait(400);
    settle();
  }
}

TEST_F(MainWindowTest, ARuleForASenderOpensTheEditorAloneAndSavesIntoTheStoredRules) {
  auto w = open();
  const MailMessage m = w->state().model().rows()[0];
  // The draft is kept because its id is the only sure way to find the rule in the store
  // afterwards; the name could occur twice.
  const MailRule draft = ListLogic::ruleForSender(m);
  AppState::shared().setRuleDraft(draft);
  settle();
  QObject *sheet = popup(*w, "sheet:Rule");
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->property("visible").toBool());
  // Exactly one modal popup: the editor opens by itself, without the settings or a list of rules
  // behind it.
  EXPECT_EQ(KeyboardShortcuts::openModalPopups(w->window()).size(), 1) << "a second sheet opened for the draft";
  QQuickItem *contains = find(*w, "ruleContains");
  ASSERT_NE(contains, nullptr);
  EXPECT_EQ(contains->property("text").toString(), m.from.email);
  QQuickItem *save = find(*w, "ruleSave");
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier,
                    save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
  // Saving clears the draft in AppState, and that is what closes the sheet. The store is read only
  // after this, when the saving is done.
  EXPECT_TRUE(QTest::qWaitFor([] { return !AppState::shared().ruleDraft().has_value(); }, 60000));
  settle();
  EXPECT_FALSE(sheet->property("visible").toBool());
  std::optional<MailRule> saved;
  // The rule must be stored under the id of the draft. A new id on saving would leave the draft's
  // rule out of reach for deleteRule below.
  for (const MailRule &r : MailStore::shared().rules())
    if (r.id == draft.id) saved = r;
  ASSERT_TRUE(saved.has_value()) << "the rule is not among the stored rules";
  EXPECT_EQ(saved->contains, m.from.email);
  EXPECT_EQ(saved->field, MailRule::Field::from);
  MailEngine::shared().deleteRule(draft.id);
  MailEngine::shared().setToast(std::nullopt);
  settle();
}

// Each case brings two rows into a known state, opens the menu with a right click on the first,
// compares titles, clicks one item and reads the result from the store or AppState. The selection
// must be the same afterwards in every case.
TEST_F(MainWindowTest, RowMenuTitlesAndActionsOnTheClickedRowOrTheSelection) {
  EngineMailActions actions(MailEngine::shared());
  KeyboardShortcuts keys(Prefs::shared(), AppState::shared(), &actions);
  keys.install();
  MailStore &store = MailStore::shared();
  const auto flagged = [&](const QString &id) { return store.message(id).value_or(MailMessage{}).flagged; };
  const auto waitFor = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };

  // Says which state the two rows get: one starred and one not, both unstarred, or both unstarred
  // and read. The first and the last also make both conversations read.
  enum class Pick { starredAndNot, twoUnstarred, twoRead };
  struct Case {
    const char *name;
    Mailbox mailbox;
    Pick pick;
    bool select;                           // both rows selected (else the first alone is clicked)
    QList<std::pair<const char *, QString>> titles;  // item, title ("" hidden)
    const char *item;                      // the item clicked, or "" for the key e then Escape
    std::function<bool(const QList<MailMessage> &)> done;  // read back in the store and state
    std::function<void(const QList<MailMessage> &)> restore;
  };
  // Returns a function that undoes down to the given number of steps. It ignores its argument,
  // which is there only so that it has the same form as the restore functions in the table.
  const auto undoAll = [](qsizetype before) {
    return [before](const QList<MailMessage> &) {
      while (MailEngine::shared().undoStack().size() > before) MailEngine::shared().undo();
    };
  };
  // The actions work on the selection if the clicked row is part of it, otherwise on the clicked
  // row alone. That is why the cases with `select` false look only at r[0].
  const QList<Case> cases = {
      {"a starred and an unstarred row: Unstar unstars both", Mailbox::allInboxes(), Pick::starredAndNot, true,
       {{"rowMenu:star", "Unstar"}},
       "rowMenu:star",
       [&](const QList<MailMessage> &r) { return !flagged(r[0].id) && !flagged(r[1].id); },
       [&](const QList<MailMessage> &r) { MailEngine::shared().setFlagged({r[0]}, r[0].flagged); }},
      {"two unstarred rows: Star stars both", Mailbox::allInboxes(), Pick::twoUnstarred, true,
       {{"rowMenu:star", "Star"}},
       "rowMenu:star",
       [&](const QList<MailMessage> &r) { return flagged(r[0].id) && flagged(r[1].id); },
       [&](const QList<MailMessage> &r) { MailEngine::shared().setFlagged(r, false); }},
      {"read rows: Mark as Unread, and the inbox's categories", Mailbox::allInboxes(), Pick::twoRead, true,
       {{"rowMenu:read", "Mark as Unread"}, {"rowMenu:important", "Move to Important"}, {"rowMenu:inbox", ""},
        {"rowMenu:unsnooze", ""}},
       "rowMenu:read",
       [&](const QList<MailMessage> &r) {
         return !store.message(r[0].id).value_or(MailMessage{}).seen && !store.message(r[1].id).value_or(MailMessage{}).seen;
       },
       [&](const QList<MailMessage> &r) { MailEngine::shared().setSeen(r, true, false); }},
      {"a row outside the inbox: Move to Inbox", Mailbox::role(FolderRole::archive), Pick::twoUnstarred, false,
       {{"rowMenu:inbox", "Move to Inbox"}, {"rowMenu:important", ""}, {"rowMenu:other", ""}},
       "rowMenu:inbox",
       [&](const QList<MailMessage> &r) { return MailEngine::shared().hidden().contains(r[0].id); },
       nullptr},
      {"the pin goes after the last, lower-cased", Mailbox::allInboxes(), Pick::twoUnstarred, false, {},
       "rowMenu:pin",
       [&](const QList<MailMessage> &r) {
         const auto pins = store.pins();
         return !pins.isEmpty() && pins.last().second == r[0].from.email.toLower();
       },
       [&](const QList<MailMessage> &r) { store.unpin(r[0].from.email); }},
      {"a rule for the first row's sender", Mailbox::allInboxes(), Pick::twoUnstarred, true, {},
       "rowMenu:rule",
       [&](const QList<MailMessage> &r) {
         const auto &d = AppState::shared().ruleDraft();
         return d && d->contains == r[0].from.email;
       },
       [&](const QList<MailMessage> &) { AppState::shared().setRuleDraft(std::nullopt); }},
      {"Label… asks the picker for both", Mailbox::allInboxes(), Pick::twoUnstarred, true, {},
       "rowMenu:label",
       [&](const QList<MailMessage> &) {
         const auto &t = AppState::shared().labelTarget();
         return t && t->size() == 2;
       },
       [&](const QList<MailMessage> &) { AppState::shared().setLabelTarget(std::nullopt); }},
      {"e with the menu open archives nothing", Mailbox::allInboxes(), Pick::twoUnstarred, false, {}, "",
       [&](const QList<MailMessage> &r) { return !MailEngine::shared().hidden().contains(r[0].id); }, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppState::shared().setMailbox(c.mailbox);
    auto w = open();
    // Two rows in view, brought into the state the case needs.
    const QList<MailMessage> list = w->state().model().rows();
    ASSERT_GE(list.size(), 4);
    // Rows 1 and 3 are not neighbours, so an action that took a range and not the two selected
    // rows would touch row 2 as well.
    const QList<int> at = {1, 3};
    const QList<MailMessage> original = {list[1], list[3]};
    // Starred or not; `read` makes both conversations read.
    const QList<bool> starred = {c.pick == Pick::starredAndNot, false};
    const bool read = c.pick != Pick::twoUnstarred;
    // Collected before any flag is changed. These copies are what the end of the loop writes back,
    // including the messages of a conversation that have no row of their own.
    QList<MailMessage> messages;  // every message of both conversations, as they were
    for (const MailMessage &m : original) messages += conversationOf(m);
    for (int i = 0; i < 2; ++i) {
      MailEngine::shared().setFlagged({original[i]}, starred[i]);
      if (read) MailEngine::shared().setSeen(conversationOf(original[i]), true, false);
    }
    // Waits for the model and not for the store, as the menu's titles are made from the rows. It
    // also checks that both messages are still at their positions, since the click below goes by
    // position.
    ASSERT_TRUE(waitFor([&] {
      const QList<MailMessage> now = w->state().model().rows();
      for (int i = 0; i < 2; ++i)
        if (now.size() <= at[i] || now[at[i]].id != original[i].id || now[at[i]].flagged != starred[i] ||
            (read && ListLogic::isUnread(now[at[i]])))
          return false;
      return true;
    })) << "the rows did not take the state";
    // Read again after the change: these copies have the state that the case asked for and are
    // what `done` and `restore` receive, unlike `original`.
    const QList<MailMessage> rows = {w->state().model().rows()[1], w->state().model().rows()[3]};
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    AppState::shared().setSelection(c.select ? QSet<QString>{rows[0].id, rows[1].id} : QSet<QString>{});
    settle();
    QQuickItem *row = rowItem(*w, at[0]);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(w->window(), Qt::RightButton, Qt::NoModifier, centre(row));
    settle();
    QObject *menu = popup(*w, "rowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->property("opened").toBool());
    QTest::qWait(200);
    // The pictures are tied to the first and the fourth case by address, so moving rows in the
    // table changes what these files show.
    if (&c == &cases[0]) shoot(*w, "row-menu-two-rows-light-1.0");
    if (&c == &cases[3]) shoot(*w, "row-menu-one-row-light-1.0");
    for (const auto &[name, title] : c.titles) {
      SCOPED_TRACE(name);
      QQuickItem *item = findIn(w->window()->contentItem(), QString::fromLatin1(name));
      // An empty title stands for a hidden item. A menu may leave it out or give it no height, and
      // either is accepted.
      if (title.isEmpty()) {
        EXPECT_TRUE(!item || item->height() == 0) << "shown";
      } else {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->property("text").toString(), title);
      }
    }
    // The case without an item sends the key for archiving while the menu is open. The menu must
    // stay open and the message in the list; Escape then closes it like the others.
    if (std::string(c.item).empty()) {
      QTest::keyClick(w->window(), Qt::Key_E);
      settle();
      EXPECT_TRUE(menu->property("opened").toBool()) << "the menu lost its key";
      QTest::keyClick(w->window(), Qt::Key_Escape);
      settle();
    } else {
      QQuickItem *item = findIn(w->window()->contentItem(), QString::fromLatin1(c.item));
      ASSERT_NE(item, nullptr);
      QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(item));
    }
    EXPECT_TRUE(waitFor([&] { return c.done(rows); }));
    EXPECT_TRUE(waitFor([&] { return !menu->property("opened").toBool(); }));
    const QSet<QString> selected = c.select ? QSet<QString>{rows[0].id, rows[1].id} : QSet<QString>{};
    EXPECT_EQ(AppState::shared().selection(), selected) << "the menu changed the selection";
    if (c.restore) c.restore(rows);
    // Undo runs after the case's own restore, so steps which the restore itself added are taken
    // back to the same count.
    undoAll(undoBefore)(rows);
    // Puts the star and the read state of each message back to what they were before the case, as
    // the preparation above changed them and undo covers only what followed.
    for (const MailMessage &m : messages) {
      store.setFlagged(m.id, m.flagged);
      MailEngine::shared().setSeen({m}, m.seen, false);
    }
    MailEngine::shared().setToast(std::nullopt);
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    QTest::qWait(400);
  }
}

// The buttons that appear on a hovered row act on that row alone, even when it is one of several
// selected. Archive and delete take only that row out of the selection; star, read and snooze
// leave the selection as it is.
TEST_F(MainWindowTest, HoverButtonsActOnTheirRowAndArchiveAndDeleteLeaveTheSelection) {
  MailStore &store = MailStore::shared();
  const auto waitFor = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  struct Case {
    const char *name;
    const char *button;
    bool leavesSelection;
    std::function<bool(const MailMessage &)> done;
    MailLayout layout = MailLayout::panels;
  };
  const auto hiddenNow = [](const MailMessage &m) { return MailEngine::shared().hidden().contains(m.id); };
  const auto starred = [&](const MailMessage &m) {
    return store.message(m.id).value_or(MailMessage{}).flagged != m.flagged;
  };
  const auto readNow = [&](const MailMessage &m) { return store.message(m.id).value_or(MailMessage{}).seen != m.seen; };
  // Star and read are judged by a change against the copy taken before the click, so the cases
  // work whatever state the row starts in.
  const QList<Case> cases = {
      {"archive", "hover:archive", true, [](const MailMessage &m) { return MailEngine::shared().hidden().contains(m.id); }},
      {"delete", "hover:trash", true, [](const MailMessage &m) { return MailEngine::shared().hidden().contains(m.id); }},
      {"star", "hover:star", false,
       [&](const MailMessage &m) { return store.message(m.id).value_or(MailMessage{}).flagged != m.flagged; }},
      {"read", "hover:read", false,
       [&](const MailMessage &m) { return store.message(m.id).value_or(MailMessage{}).seen != m.seen; }},
      {"snooze", "hover:snooze", false,
       [](const MailMessage &m) {
         const auto &t = AppState::shared().snoozeTarget();
         return t && t->size() == 1 && t->first().id == m.id;
       }},
      // The wide layout's one-line rows show them in place of the date.
      {"wide archive", "hover:archive", true, hiddenNow, MailLayout::wide},
      {"wide delete", "hover:trash", true, hiddenNow, MailLayout::wide},
      {"wide star", "hover:star", false, starred, MailLayout::wide},
      {"wide read", "hover:read", false, readNow, MailLayout::wide},
  };
  Prefs::shared().setAppearance(AppearanceMode::light);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Prefs::shared().setLayout(c.layout);
    auto w = open();
    const MailMessage m = w->state().model().rows()[2];
    const MailMessage other = w->state().model().rows()[4];
    // The hovered row is selected together with another one. With only one selected, it could not
    // be seen whether the button had acted on the row or on the whole selection.
    AppState::shared().setSelection({m.id, other.id});
    settle();
    QQuickItem *row = rowItem(*w, 2);
    ASSERT_NE(row, nullptr);
    QTest::mouseMove(w->window(), centre(row));
    settle();
    QQuickItem *button = findIn(row, QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr) << "no hover buttons on the hovered row";
    if (std::string(c.name) == "archive") shoot(*w, "hovered-row-light-1.0");
    if (std::string(c.name) == "wide archive") shoot(*w, "hovered-wide-row-light-1.0");
    // The row below is not hovered and must not have the buttons; they belong to one row at a
    // time.
    EXPECT_EQ(findIn(rowItem(*w, 3), "hoverActions"), nullptr) << "a row not hovered shows them";
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(button));
    EXPECT_TRUE(waitFor([&] { return c.done(m); }));
    const QSet<QString> left = c.leavesSelection ? QSet<QString>{other.id} : QSet<QString>{m.id, other.id};
    EXPECT_EQ(AppState::shared().selection(), left);
    AppState::shared().setSnoozeTarget(std::nullopt);
    settle();
    while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
    // Star and read are set back directly to the value the message had before, whether or not the
    // undo steps covered them.
    if (std::string(c.button) == "hover:star") MailEngine::shared().setFlagged({m}, m.flagged);
    if (std::string(c.button) == "hover:read") MailEngine::shared().setSeen({m}, m.seen, false);
    MailEngine::shared().setToast(std::nullopt);
    AppState::shared().setSelection({});
    // The pointer is moved to the corner, so that no row is hovered when the next case opens its
    // window.
    QTest::mouseMove(w->window(), QPoint(5, 5));
    QTest::qWait(400);
  }
}

// A touchpad as the platform reports one; a wheel is the primary pointer.
const QPointingDevice &touchpad() {
  // Static, because events refer to the device by address and it has to exist for as long as they
  // may be handled. The device type and the pixel scrolling are what set it apart from a mouse
  // wheel.
  static const QPointingDevice pad(QStringLiteral("test touchpad"), 4242, QInputDevice::DeviceType::TouchPad,
                                   QPointingDevice::PointerType::Finger,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::Scroll |
                                       QInputDevice::Capability::PixelScroll,
                                   5, 0);
  return pad;
}

void sendWheel(QQuickWindow *w, QPoint at, QPoint pixel, QPoint angle, Qt::ScrollPhase phase,
               const QPointingDevice *device) {
  // The list's flick speed comes from the time between wheel events.
  static quint64 timestamp = 1'000;
  // Builds the event by hand and sends it straight to the window, so the deltas, the phase and the
  // device are exactly those of the case. `pixel` is in points, `angle` in the units of a wheel.
  QWheelEvent e(at, w->mapToGlobal(at), pixel, angle, Qt::NoButton, Qt::NoModifier, phase, false,
                Qt::MouseEventNotSynthesized, device);
  // A fixed step of 40 gives the same scrolling speed on every machine, while the real time
  // between two calls would vary.
  e.setTimestamp(timestamp += 40);
  QCoreApplication::sendEvent(w, &e);
}

// A two-finger gesture from 0 to `to` points (negative: to the left): a
// start of dx 2 / dy 1, then steps of at most 5. Phased as on Wayland, or
// phaseless with angle deltas only as on X11, 8 ms apart by `now`.
void swipeRow(QQuickWindow *w, QPoint at, double to, bool phased, qint64 &now) {
  const QPointingDevice *pad = &touchpad();
  // Each step moves the test's clock on by 8 ms. The angle is eight times the distance, and
  // without phases it is the only delta that is sent, so the tracker has to work out the distance
  // from it.
  const auto event = [&](QPoint d, Qt::ScrollPhase phase) {
    now += 8;
    if (phased) sendWheel(w, at, d, d * 8, phase, pad);
    else sendWheel(w, at, QPoint(), d * 8, Qt::NoScrollPhase, pad);
  };
  if (phased) sendWheel(w, at, QPoint(), QPoint(), Qt::ScrollBegin, pad);
  const int sign = to < 0 ? -1 : 1;
  // The first step is slightly slanted, which tests that a mostly horizontal start is taken as a
  // swipe. The delta has the opposite sign of the offset: to move the row to the left, positive
  // values are sent.
  event(QPoint(-2 * sign, 1), Qt::ScrollUpdate);
  int at_ = 2 * sign;
  while (at_ != int(to)) {
    // The clamp shortens the last step so that the target is met exactly. For -95 the gesture is
    // 2, then 18 steps of 5, then 3.
    const int step = std::clamp(int(to) - at_, -5, 5);
    at_ += step;
    event(QPoint(-step, 0), Qt::ScrollUpdate);
  }
  // A phased gesture ends with an event of its own. Without phases there is none, so the end is
  // recognised by time alone and the clock is set forward by a second.
  if (phased) sendWheel(w, at, QPoint(), QPoint(), Qt::ScrollEnd, pad);
  else now += 1000;  // the quiet that ends a phaseless gesture
}

// Covers the gesture from the outside: which distance fires which action, that the list does not
// scroll meanwhile, that two quick gestures stay on their own rows, how the background looks, and
// that a mouse wheel only scrolls.
TEST_F(MainWindowTest, SwipesOnRowsByTouchpadAndAWheelThatScrolls) {
  const auto waitFor = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  MailStore &store = MailStore::shared();
  // Left and right get different actions, so the result shows in which direction the tracker took
  // the gesture.
  Prefs::shared().setSwipeLeft(SwipeAction::archive);
  Prefs::shared().setSwipeRight(SwipeAction::read);
  enum class Fires { left, right, nothing };
  struct Case {
    const char *name;
    MailLayout layout;
    double to;
    bool phased;
    Fires fires;
  };
  // The same distance is tried on both sides of the limit: 90 does nothing and 95 fires, in both
  // directions. The gestures without phases must reach the same decision, only later.
  const QList<Case> cases = {
      {"dx 2/dy 1 to -95 archives", MailLayout::panels, -95, true, Fires::left},
      {"to 95 marks read", MailLayout::panels, 95, true, Fires::right},
      {"to 90 does nothing", MailLayout::panels, 90, true, Fires::nothing},
      {"to -90 does nothing", MailLayout::panels, -90, true, Fires::nothing},
      {"a wide row to -95 archives", MailLayout::wide, -95, true, Fires::left},
      {"without phases, to -95 archives after the quiet", MailLayout::panels, -95, false, Fires::left},
      {"without phases, to 60 does nothing", MailLayout::panels, 60, false, Fires::nothing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Prefs::shared().setLayout(c.layout);
    auto w = open();
    SwipeTracker &tracker = *w->state().swipe();
    qint64 now = 1'000'000;
    // The tracker reads the variable that swipeRow moves forward, so the quiet after a phaseless
    // gesture has passed without the test waiting a real second.
    tracker.setClock([&now] { return now; });
    const MailMessage m = w->state().model().rows()[2];
    QQuickItem *row = rowItem(*w, 2);
    ASSERT_NE(row, nullptr);
    QTest::mouseMove(w->window(), centre(row));
    settle();
    // The gesture goes to the row the tracker has as hovered. The test stops if that is not this
    // message, since the events would otherwise count for another row or for none.
    ASSERT_EQ(tracker.hovered(), m.id);
    const qsizetype undoBefore = MailEngine::shared().undoStack().size();
    const double listY = find(*w, "messageListView")->property("contentY").toDouble();
    swipeRow(w->window(), centre(row), c.to, c.phased, now);
    // A phased gesture is decided at once by its end event, so the offset is 0 on return. Without
    // phases the row is still held, and only a timer in the tracker notices the quiet.
    if (c.phased) {
      EXPECT_EQ(tracker.offset(), 0) << "the row springs back";
    } else {
      EXPECT_EQ(tracker.activeID(), m.id) << "the gesture is still open";
      EXPECT_TRUE(waitFor([&] { return tracker.offset() == 0; })) << "the quiet did not end the gesture";
    }
    const auto archived = [&] { return MailEngine::shared().hidden().contains(m.id); };
    const auto read = [&] { return store.message(m.id).value_or(MailMessage{}).seen != m.seen; };
    if (c.fires == Fires::left) {
      EXPECT_TRUE(waitFor(archived));
    } else if (c.fires == Fires::right) {
      EXPECT_TRUE(waitFor(read));
    }
    settle();
    // Both outcomes are checked in each case, so a gesture that fires the wrong side, or both,
    // fails as well as one that fires nothing.
    EXPECT_EQ(archived(), c.fires == Fires::left);
    EXPECT_EQ(read(), c.fires == Fires::right);
    EXPECT_EQ(find(*w, "messageListView")->property("contentY").toDouble(), listY) << "the swipe scrolled the list";
    // The row stays active for a moment while it springs back. The clean-up waits for that, so
    // that undo does not change the list under a moving row.
    EXPECT_TRUE(waitFor([&] { return tracker.activeID().isEmpty(); }));
    while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
    MailEngine::shared().setSeen({m}, m.seen, false);
    MailEngine::shared().setToast(std::nullopt);
    QTest::mouseMove(w->window(), QPoint(5, 5));
    settle();
  }

  SCOPED_TRACE("a second row's gesture right after a swipe");
  Prefs::shared().setLayout(MailLayout::panels);
  {
    auto w = open();
    SwipeTracker &tracker = *w->state().swipe();
    // The tracker keeps its own clock here. A phased gesture ends by its last event and not by
    // time, so this variable only serves as the argument that swipeRow asks for.
    qint64 now = 1'000'000;
    const MailMessage a = w->state().model().rows()[1];
    const MailMessage b = w->state().model().rows()[3];
    QTest::mouseMove(w->window(), centre(rowItem(*w, 1)));
    settle();
    swipeRow(w->window(), centre(rowItem(*w, 1)), 95, true, now);
    // Within the 0.3 s the first row stays active while it springs back.
    QTest::mouseMove(w->window(), centre(rowItem(*w, 3)));
    // Handles the pointer's move without waiting. settle() would take about 180 ms, and the first
    // row might have come to rest before the second gesture began.
    QCoreApplication::processEvents();
    ASSERT_EQ(tracker.hovered(), b.id);
    swipeRow(w->window(), centre(rowItem(*w, 3)), 95, true, now);
    EXPECT_TRUE(waitFor([&] { return store.message(b.id).value_or(MailMessage{}).seen != b.seen; }))
        << "the second gesture did not reach its own row";
    settle();
    // The first message must be changed exactly once. If the second gesture had gone to the first
    // row too, its read state would have been toggled back to where it started.
    EXPECT_NE(store.message(a.id).value_or(MailMessage{}).seen, a.seen) << "the first row was toggled twice";
    MailEngine::shared().setSeen({a}, a.seen, false);
    MailEngine::shared().setSeen({b}, b.seen, false);
    QTest::mouseMove(w->window(), QPoint(5, 5));
    settle();
  }

  SCOPED_TRACE("the background under a moved row, armed and not");
  for (const Look &look : looks) {
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    auto w = open();
    SwipeTracker &tracker = *w->state().swipe();
    const MailMessage m = w->state().model().rows()[2];
    QQuickItem *row = rowItem(*w, 2);
    QTest::mouseMove(w->window(), centre(row));
    settle();
    const QPointingDevice *pad = &touchpad();
    sendWheel(w->window(), centre(row), QPoint(), QPoint(), Qt::ScrollBegin, pad);
    struct Stop {
      const char *name;
      int to;
      bool armed;
    };
    // Follows the offset the row should have by now. The gesture stays open between the two stops:
    // 12 steps of 5 lead to -60, and 10 more to -110.
    int at = 0;
    for (const Stop &stop : {Stop{"not-armed", -60, false}, Stop{"armed", -110, true}}) {
      while (at > stop.to) {
        sendWheel(w->window(), centre(row), QPoint(5, 0), QPoint(40, 0), Qt::ScrollUpdate, pad);
        at -= 5;
      }
      QTest::qWait(300);  // the armed state's easing
      EXPECT_EQ(tracker.activeID(), m.id);
      // Only the moved row carries a background (each follows every step).
      std::function<int(QQuickItem *)> fills = [&](QQuickItem *i) {
        // Counts by object name alone and does not ask whether the item is visible, unlike findIn
        // and allIn, so a hidden background on another row would be found too.
        int n = i->objectName() == QLatin1String("swipeFill") ? 1 : 0;
        for (QQuickItem *k : i->childItems()) n += fills(k);
        return n;
      };
      EXPECT_EQ(fills(find(*w, "messageListView")), 1) << "rows not swiped carry a swipe background";
      QQuickItem *fill = findIn(rowItem(*w, 2), "swipeFill");
      ASSERT_NE(fill, nullptr) << "no background under the moved row";
      // The background is half faded, at 0.55, while letting go would do nothing, and fully opaque
      // once the action would fire.
      EXPECT_DOUBLE_EQ(fill->opacity(), stop.armed ? 1.0 : 0.55) << stop.name;
      // The action's name stands where the row has moved away from (the
      // armed label is scaled about its centre).
      QQuickItem *label = findIn(rowItem(*w, 2), "swipeLabel");
      ASSERT_NE(label, nullptr);
      const QPointF labelAt = label->mapToScene(QPointF(0, 0));
      const QPointF rowEnd = row->mapToScene(QPointF(row->width(), 0));
      // The label's right edge is expected 18 points inside the row's right edge. The tolerance of
      // 6 leaves room for the armed label, which is enlarged about its centre and so reaches
      // further out.
      EXPECT_NEAR(labelAt.x() + label->width(), rowEnd.x() - 18, 6) << stop.name << ": not at the trailing edge";
      // The row has uncovered a strip of 110 points at its right side. The label has to begin
      // inside that strip, or the moved row would cover part of it.
      if (stop.armed) EXPECT_GT(labelAt.x(), rowEnd.x() + stop.to) << "the label is under the moved row";
      checkShot(*w, look, QStringLiteral("swipe-%1").arg(QString::fromLatin1(stop.name)), find(*w, "messageList"));
    }
    // Back short of the threshold before the fingers lift: nothing fires.
    while (at < -40) {
      sendWheel(w->window(), centre(row), QPoint(-5, 0), QPoint(-40, 0), Qt::ScrollUpdate, pad);
      at += 5;
    }
    // The offset is back at -40 when the gesture ends, short of the limit, so passing the limit on
    // the way must not have fired anything. What counts is where the fingers lift.
    sendWheel(w->window(), centre(row), QPoint(), QPoint(), Qt::ScrollEnd, pad);
    EXPECT_TRUE(waitFor([&] { return tracker.activeID().isEmpty(); }));
    EXPECT_FALSE(MailEngine::shared().hidden().contains(m.id));
    QTest::mouseMove(w->window(), QPoint(5, 5));
    settle();
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);

  SCOPED_TRACE("a wheel scrolls and never swipes");
  {
    auto w = open();
    SwipeTracker &tracker = *w->state().swipe();
    QQuickItem *list = find(*w, "messageListView");
    QQuickItem *row = rowItem(*w, 2);
    QTest::mouseMove(w->window(), centre(row));
    settle();
    const QPointingDevice *mouse = QPointingDevice::primaryPointingDevice();
    const double y0 = list->property("contentY").toDouble();
    // A sideways wheel of a plain mouse has the same kind of delta as a phaseless touchpad; only
    // the device tells them apart. It must not start a swipe.
    sendWheel(w->window(), centre(row), QPoint(), QPoint(-240, 0), Qt::NoScrollPhase, mouse);
    EXPECT_TRUE(tracker.activeID().isEmpty());
    EXPECT_EQ(tracker.offset(), 0);
    for (int i = 0; i < 3; ++i) sendWheel(w->window(), centre(row), QPoint(), QPoint(0, -120), Qt::NoScrollPhase, mouse);
    EXPECT_TRUE(waitFor([&] { return list->property("contentY").toDouble() > y0; })) << "the wheel did not scroll";
    EXPECT_TRUE(tracker.activeID().isEmpty());
  }
}

// Sends each menu shortcut to the window and checks what it brings about, then makes sure that a
// focused text field keeps a key that the menu also uses.
TEST_F(MainWindowTest, MenuKeysActOnTheTargetsAndTextFieldsKeepTheirs) {
  const auto waitFor = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
  MailStore &store = MailStore::shared();
  AppState &app = AppState::shared();
  MailEngine &engine = MailEngine::shared();
  const bool smartBefore = Prefs::shared().smartInbox();
  Prefs::shared().setSmartInbox(false);
  app.setAccountsSource([] { return AccountStore::shared().accounts(); });
  auto w = open();
  // Menu shortcuts reach only the active window, so the test has to wait until the window system
  // has made this one active.
  w->window()->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
  MailCommands &commands = *w->state().commands();
  int updateChecks = 0, quits = 0, settingsOpened = 0, composed = 0, composedBefore = 0;
  QStringList threadWindows;
  // The actions that would leave the window, such as quitting or opening other windows, are
  // replaced by counters, so the test can go on after each of them.
  commands.setCheckForUpdates([&] { ++updateChecks; });
  commands.setQuit([&] { ++quits; });
  app.setOpenSettings([&] { ++settingsOpened; });
  app.setOpenThreadWindow([&](const QString &id) { threadWindows << id; });
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &) { ++composed; });
  const QList<Account> accounts = AccountStore::shared().accounts();
  ASSERT_GE(accounts.size(), 2);

  // A row of each kind for "Star on a mix".
  const QList<MailMessage> rows = w->state().model().rows();
  std::optional<MailMessage> starredRow, plainRow;
  for (const MailMessage &r : rows.mid(0, 60)) {
    if (r.flagged && !starredRow) starredRow = r;
    if (!r.flagged && !plainRow) plainRow = r;
  }
  ASSERT_TRUE(starredRow && plainRow) << "the fixture stars some rows";
  const MailMessage m = *plainRow;
  const auto now = [&](const MailMessage &x) { return store.message(x.id).value_or(MailMessage{}); };
  // A request to ask is marked by a new id, so it is noticed by comparing with the one from before
  // and not by a flag that could still be set from earlier.
  const QUuid askBefore = app.askRequest();
  // One case marks all mail as read. The messages that are unread now are kept so that they can be
  // made unread again after the loop, as later tests count them.
  const QList<MailMessage> unreadBefore = [&] {
    QList<MailMessage> out;
    for (const MailMessage &r : engine.messages(Mailbox::allInboxes(), std::nullopt, 2000))
      if (!r.seen) out << r;
    return out;
  }();

  struct Case {
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
    std::function<bool()> done;
    QList<MailMessage> selection;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
  // The counters for settings and quitting are compared with exactly 1, so each of these keys may
  // occur once in the table and must act only once.
  const QList<Case> cases = {
      {"Ctrl+Delete moves to the trash", Qt::Key_Delete, ctrl, [&] { return engine.hidden().contains(m.id); }, {m}},
      {"Ctrl+Shift+J marks as spam", Qt::Key_J, ctrl | shift,
       [&] { return engine.hidden().contains(m.id) && engine.toastText() == "Marked as spam"; }, {m}},
      {"Ctrl+Shift+L stars", Qt::Key_L, ctrl | shift, [&] { return now(m).flagged; }, {m}},
      {"Ctrl+Shift+L on a mix unstars both", Qt::Key_L, ctrl | shift,
       [&] { return !now(*starredRow).flagged && !now(m).flagged; }, {*starredRow, m}},
      {"Ctrl+Shift+U toggles read", Qt::Key_U, ctrl | shift, [&] { return now(m).seen != m.seen; }, {m}},
      {"Ctrl+Shift+M opens the move picker", Qt::Key_M, ctrl | shift,
       [&] { return app.moveTarget() && app.moveTarget()->first().id == m.id; }, {m}},
      {"Ctrl+Alt+L opens the label picker", Qt::Key_L, ctrl | alt,
       [&] { return app.labelTarget() && app.labelTarget()->first().id == m.id; }, {m}},
      {"Ctrl+Alt+Shift+S opens the snooze picker", Qt::Key_S, ctrl | alt | shift,
       [&] { return app.snoozeTarget() && app.snoozeTarget()->first().id == m.id; }, {m}},
      {"Ctrl+R replies", Qt::Key_R, ctrl,
       [&] { return app.replyRequest() && app.replyRequest()->kind == AppState::ReplyKind::reply; }, {m}},
      {"Ctrl+Shift+R replies to all", Qt::Key_R, ctrl | shift,
       [&] { return app.replyRequest() && app.replyRequest()->kind == AppState::ReplyKind::replyAll; }, {m}},
      {"Ctrl+Shift+F forwards", Qt::Key_F, ctrl | shift,
       [&] { return app.replyRequest() && app.replyRequest()->kind == AppState::ReplyKind::forward; }, {m}},
      {"Ctrl+Shift+O opens the conversation's window", Qt::Key_O, ctrl | shift,
       [&] { return threadWindows == QStringList{m.threadID}; }, {m}},
      {"Ctrl+K opens the palette", Qt::Key_K, ctrl, [&] { return app.showPalette(); }, {}},
      {"Ctrl+Alt+F searches in the palette", Qt::Key_F, ctrl | alt, [&] { return app.showPalette(); }, {}},
      {"Ctrl+Alt+U summarises", Qt::Key_U, ctrl | alt, [&] { return app.showSummary(); }, {}},
      {"Ctrl+J asks", Qt::Key_J, ctrl, [&] { return app.askRequest() != askBefore; }, {}},
      // The reader's thread view opens a draft for each reply request above.
      {"Ctrl+N writes a message", Qt::Key_N, ctrl, [&] { return composed == composedBefore + 1; }, {}},
      {"Ctrl+, opens the settings", Qt::Key_Comma, ctrl, [&] { return settingsOpened == 1; }, {}},
      {"Ctrl+Q quits", Qt::Key_Q, ctrl, [&] { return quits == 1; }, {}},
      {"Ctrl+2 is the first account", Qt::Key_2, ctrl,
       [&] { return app.accountFilter() == accounts[0].id && app.mailbox() == Mailbox::allInboxes(); }, {}},
      {"Ctrl+3 is the second", Qt::Key_3, ctrl, [&] { return app.accountFilter() == accounts[1].id; }, {}},
      {"Ctrl+Alt+Shift+A marks all as read", Qt::Key_A, ctrl | alt | shift,
       [&] { return engine.count(Mailbox::allInboxes(), true, std::nullopt) == 0; }, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QSet<QString> ids;
    for (const MailMessage &x : c.selection) ids << x.id;
    app.setSelection(ids);
    app.setReplyRequest(std::nullopt);
    settle();
    const qsizetype undoBefore = engine.undoStack().size();
    // The three reply cases may open drafts of their own, some of them late, so the new message is
    // counted from the value at the start of its own case.
    composedBefore = composed;
    QTest::keyClick(w->window(), Qt::Key(c.key), c.mods);
    EXPECT_TRUE(waitFor(c.done));
    while (engine.undoStack().size() > undoBefore) engine.undo();
    // Sets the star and the read state back from the copies. The targets, the palette and the
    // summary are cleared after that, because an open sheet would swallow the next shortcut.
    for (const MailMessage &x : c.selection) {
      engine.setFlagged({x}, x.flagged);
      engine.setSeen({x}, x.seen, false);
    }
    app.setMoveTarget(std::nullopt);
    app.setLabelTarget(std::nullopt);
    app.setSnoozeTarget(std::nullopt);
    app.setShowPalette(false);
    app.setShowSummary(false);
    app.setAccountFilter(std::nullopt);
    app.setMailbox(Mailbox::allInboxes());
    engine.setToast(std::nullopt);
    settle();
  }
  engine.setSeen(unreadBefore, false, false);

  SCOPED_TRACE("Ctrl+1 shows every inbox again");
  // Both the account filter and the mailbox are moved away first, so the key has to reset the two
  // of them and not just one.
  app.setAccountFilter(accounts[0].id);
  app.setMailbox(Mailbox::role(FolderRole::sent));
  QTest::keyClick(w->window(), Qt::Key_1, ctrl);
  EXPECT_TRUE(waitFor([&] { return !app.accountFilter() && app.mailbox() == Mailbox::allInboxes(); }));

  SCOPED_TRACE("Check for Updates has no key; its item asks the checker");
  QObject *check = w->window()->findChild<QObject *>(QStringLiteral("menu:checkForUpdates"));
  ASSERT_NE(check, nullptr);
  // The item has no shortcut, so it is found by object name and triggered directly. This checks
  // the connection from the menu to the function set above.
  QMetaObject::invokeMethod(check, "trigger");
  EXPECT_EQ(updateChecks, 1);

  SCOPED_TRACE("Ctrl+Delete in the palette's field deletes a word, not the mail");
  app.setSelection({m.id});
  app.setShowPalette(true);
  // Waits until the field has the focus and not just until the palette is shown. Typed too early,
  // the letters would go to the list and its shortcuts.
  ASSERT_TRUE(waitFor([&] {
    QQuickItem *field = find(*w, "paletteField");
    return field && field->hasActiveFocus();
  }));
  typeInto(w->window(), "two words");
  // After "two words" the cursor stands at the end; Ctrl+Left puts it before "words" and
  // Ctrl+Delete removes that word, which leaves "two " with its blank. The selected message would
  // be in the trash if the menu had taken the key.
  QTest::keyClick(w->window(), Qt::Key_Left, ctrl);
  QTest::keyClick(w->window(), Qt::Key_Delete, ctrl);
  settle();
  EXPECT_FALSE(engine.hidden().contains(m.id)) << "the menu took the field's key";
  EXPECT_EQ(find(*w, "paletteField")->property("text").toString(), "two ");
  app.setShowPalette(false);
  app.setSelection({});
  settle();

  SCOPED_TRACE("a ninth account has no item; the eighth is on Ctrl+9");
  // Nine accounts and eight keys: Ctrl+1 stands for all inboxes, Ctrl+2 to Ctrl+9 for the accounts
  // 0 to 7. The account at index 1 has a nickname, which replaces its address in the menu.
  QList<Account> nine;
  for (int i = 0; i < 9; ++i) {
    Account a;
    a.id = QStringLiteral("acct-%1").arg(i);
    a.email = QStringLiteral("user%1@example.com").arg(i);
    if (i == 1) a.nickname = QStringLiteral("Work");
    nine << a;
  }
  AccountStore::shared().setAccounts(nine);
  settle();
  QStringList titles;
  for (int i = 0; i < 8; ++i) titles << (i == 1 ? QStringLiteral("Work") : nine[i].email);
  EXPECT_EQ(commands.accountTitles(), titles);
  QTest::keyClick(w->window(), Qt::Key_9, ctrl);
  EXPECT_TRUE(waitFor([&] { return app.accountFilter() == QStringLiteral("acct-7"); }));
  AccountStore::shared().setAccounts(accounts);
  app.setAccountFilter(std::nullopt);
  settle();

  // These functions refer to the counters of this test, so they are taken out again before the
  // counters go out of scope.
  ComposeHooks::setOpenComposeWindow({});
  app.setOpenSettings({});
  app.setOpenThreadWindow({});
  app.setAccountsSource({});
  Prefs::shared().setSmartInbox(smartBefore);
}

// Goes through the inbox filter, its badge and its menu, and then the toolbar buttons. The smart
// inbox is switched on first, since the filter applies only with it.
TEST_F(MainWindowTest, ToolbarButtonsAndTheInboxFilter) {
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  const auto waitFor = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
  Prefs::shared().setSmartInbox(true);
  AppState::shared().setMailbox(Mailbox::important());
  auto w = open();
  QTest::qWait(200);
  shoot(*w, "toolbar-light-1.0");
  QQuickItem *title = find(*w, "inboxFilterTitle");
  ASSERT_NE(title, nullptr) << "no filter on the important inbox";
  EXPECT_EQ(title->property("text").toString(), "Important");
  QQuickItem *badge = findIn(w->window()->contentItem(), "inboxFilterBadge");
  const qint64 otherUnread = MailEngine::shared().count(Mailbox::other(), true);
  // With nothing unread there is no badge item at all, which is treated like the empty text that
  // inboxFilterBadgeText gives for 0.
  EXPECT_EQ(badge ? badge->property("text").toString() : QString(), ListLogic::inboxFilterBadgeText(otherUnread));
  {
    // A store change re-reads the badge once and tells the filter menus only
    // when it differs.
    ListToolbarModel *toolbar = w->window()->findChildren<ListToolbarModel *>().value(0);
    ASSERT_NE(toolbar, nullptr);
    QSignalSpy told(toolbar, &ListToolbarModel::changed);
    const qint64 revision = MailEngine::shared().revision();
    // A change is announced although no count has moved. The model must look at its count and then
    // keep quiet, since each signal would make the menus read their entries again.
    MailEngine::shared().scheduleChange();
    ASSERT_TRUE(waitFor([&] { return MailEngine::shared().revision() != revision; }));
    settle();
    EXPECT_EQ(told.count(), 0) << "the filter was told of a change that left its badge";
    const QList<MailMessage> others = MailEngine::shared().messages(Mailbox::other(), std::nullopt, 1);
    ASSERT_FALSE(others.isEmpty());
    // Flipping the read state of one message moves the count of "Other" by one, up or down, which
    // is the smallest change the badge can show.
    MailStore::shared().setSeen(others[0].id, !others[0].seen);
    MailEngine::shared().scheduleChange();
    const qint64 changed = MailEngine::shared().count(Mailbox::other(), true);
    ASSERT_NE(changed, otherUnread);
    EXPECT_TRUE(waitFor([&] {
      QQuickItem *b = findIn(w->window()->contentItem(), "inboxFilterBadge");
      return (b ? b->property("text").toString() : QString()) == ListLogic::inboxFilterBadgeText(changed);
    })) << "the badge missed a change of its count";
    // The signal follows the text and not the number. With 150 and 151 unread both read "+99", so
    // no signal is expected; with 7 and 8 exactly one is.
    EXPECT_EQ(told.count(), ListLogic::inboxFilterBadgeText(changed) == ListLogic::inboxFilterBadgeText(otherUnread) ? 0 : 1);
    MailStore::shared().setSeen(others[0].id, others[0].seen);
    MailEngine::shared().scheduleChange();
    settle();
  }

  // The open menu: every filter with its count, the current one checked.
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "inboxFilter")));
  settle();
  QObject *menu = popup(*w, "inboxFilterMenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->property("opened").toBool());
  shoot(*w, "filter-menu-light-1.0");
  QStringList texts;
  for (QQuickItem *t : allIn(w->window()->contentItem(), "inboxFilterItemText")) texts << t->property("text").toString();
  ASSERT_EQ(texts.size(), 7);
  const QList<ListLogic::InboxFilterItem> items = ListLogic::inboxFilterItems();
  // The counts are taken from the engine by mailbox and put into the same text function, so the
  // check is on which count stands beside which title and in what order.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(texts[i], ListLogic::inboxFilterItemText(items[i].title, MailEngine::shared().count(items[i].mailbox, true)));
  // Index 1 is "Other" in the list of filter items; choosing it must change the mailbox, close the
  // menu and rename the button.
  QQuickItem *other = allIn(w->window()->contentItem(), "inboxFilterItem").value(1);
  ASSERT_NE(other, nullptr);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(other));
  settle();
  EXPECT_EQ(AppState::shared().mailbox(), Mailbox::other());
  EXPECT_FALSE(menu->property("opened").toBool());
  EXPECT_TRUE(waitFor([&] { return find(*w, "inboxFilterTitle")->property("text").toString() == "Other"; }));
  // An open menu keeps its keys.
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "inboxFilter")));
  settle();
  ASSERT_TRUE(menu->property("opened").toBool());
  QTest::keyClick(w->window(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(menu->property("opened").toBool());

  // Summarize opens the summary; New Message an empty draft; Mark All as
  // Read reads every conversation of the mailbox shown.
  std::optional<ComposeDraft> opened;
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &d) { opened = d; });
  AppState::shared().setAccountsSource([] { return AccountStore::shared().accounts(); });
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "toolbarCompose")));
  settle();
  ComposeHooks::setOpenComposeWindow({});
  AppState::shared().setAccountsSource({});
  ASSERT_TRUE(opened.has_value());
  // A new message from the toolbar starts with no recipient, subject or content, even though a
  // mailbox with mail is being shown.
  EXPECT_TRUE(opened->to.isEmpty() && opened->subject.isEmpty() && opened->html.isEmpty());
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "toolbarSummarize")));
  settle();
  EXPECT_TRUE(AppState::shared().showSummary());
  AppState::shared().setShowSummary(false);
  settle();
  // The list is narrowed to one account before the button is pressed. The count read afterwards
  // covers all accounts and must be 0, so the button marks the whole mailbox and not just the part
  // on show.
  AppState::shared().setAccountFilter(AccountStore::shared().accounts().value(0).id);
  settle();
  // If nothing were unread, the check after the click would hold without the button having done
  // anything.
  ASSERT_GT(MailEngine::shared().count(Mailbox::other(), true), 0) << "no unread mail to mark";
  const qsizetype undoBefore = MailEngine::shared().undoStack().size();
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(find(*w, "toolbarMarkAllRead")));
  EXPECT_TRUE(waitFor([] { return MailEngine::shared().count(Mailbox::other(), true) == 0; }))
      << "the account filter narrowed what was marked";
  while (MailEngine::shared().undoStack().size() > undoBefore) MailEngine::shared().undo();
  AppState::shared().setAccountFilter(std::nullopt);
  AppState::shared().setMailbox(Mailbox::allInboxes());
  MailEngine::shared().setToast(std::nullopt);
  settle();
}

TEST_F(MainWindowTest, EmptyListShowsTheMailboxsStateOrAsksForAnAccount) {
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  const QList<Account> accounts = AccountStore::shared().accounts();
  struct Case {
    const char *name;
    Mailbox mailbox;
    bool noAccounts;
    QString title;
    bool mascot;
  };
  // The first two cases use the same mailbox, so the different title comes only from the accounts
  // being gone. The last one names an account that does not exist, which gives an inbox that is
  // certain to be empty.
  const QList<Case> cases = {
      {"a label without mail", Mailbox::label("No Such Label"), false, "Nothing here", false},
      {"no account", Mailbox::label("No Such Label"), true, "Add your first account", false},
      {"an empty inbox", Mailbox::accountInbox("no-such-account"), false, "Inbox zero", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppState::shared().setMailbox(c.mailbox);
    auto w = open();
    // The accounts are removed while the window is open, so the empty state has to follow the
    // change and not just be right at the start.
    if (c.noAccounts) AccountStore::shared().setAccounts({});
    settle();
    shoot(*w, QStringLiteral("empty-%1-light-1.0").arg(QString::fromLatin1(c.name).replace(' ', '-')));
    QQuickItem *title = find(*w, "emptyTitle");
    ASSERT_NE(title, nullptr) << "no empty state";
    EXPECT_EQ(title->property("text").toString(), c.title);
    EXPECT_EQ(find(*w, "emptyMascot") != nullptr, c.mascot);
    // The mascot and the symbol take each other's place: exactly one of them is to be seen in each
    // case.
    EXPECT_EQ(find(*w, "emptySymbol") != nullptr, !c.mascot);
    if (c.mascot) {
      // The mailbox's empty state shows the mascot asleep.
      EXPECT_EQ(find(*w, "emptyMascot")->property("mood").toString(), "sleepy");
      EXPECT_EQ(find(*w, "emptyMascot")->property("size").toDouble(), 120);
    }
    if (c.noAccounts) {
      QQuickItem *add = find(*w, "emptyAddAccount");
      ASSERT_NE(add, nullptr);
      QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(add));
      settle();
      EXPECT_TRUE(AppState::shared().showAddAccount());
      AppState::shared().setShowAddAccount(false);
      // The accounts are put back before the next case, which expects a window that has them.
      AccountStore::shared().setAccounts(accounts);
      settle();
    } else {
      EXPECT_EQ(find(*w, "emptyAddAccount"), nullptr);
    }
  }
  AppState::shared().setMailbox(Mailbox::allInboxes());
  settle();
}

// Stores four invitations, sets the greeting's clock to ten o'clock today and checks which cards
// appear, in which order and with which button. The live one has markup as its title, pointing to
// a local server that must stay without connections.
TEST_F(MainWindowTest, GreetingShowsTodaysMeetingsWithJoinWhileLive) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
  const QString evil = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(server.serverPort());
  const QDate today = QDate::currentDate();
  const QDateTime now(today, QTime(10, 0));
  // Writes a calendar time without a zone, which is read as local time, so the meetings keep their
  // distance from the fixed ten o'clock on any machine.
  const auto stamp = [](const QDateTime &t) { return t.toString("yyyyMMdd'T'HHmmss"); };
  struct Meeting {
    const char *id;
    QString summary;
    QString start, end;
    QString location;
    bool live, joinable;
  };
  // At 10:00 the first meeting starts in five minutes and is live. The second has a link but
  // begins at 14:00, the third lasts all day and has no link, and the last is tomorrow and must
  // not get a card.
  const QList<Meeting> meetings = {
      {"meet-live", evil, stamp(now.addSecs(300)), stamp(now.addSecs(2100)), "https://meet.google.com/abc-defg-hij", true,
       true},
      {"meet-later", "Planning", stamp(now.addSecs(4 * 3600)), stamp(now.addSecs(5 * 3600)), "https://zoom.us/j/1", false,
       false},
      {"meet-allday", "Offsite", today.toString("yyyyMMdd"), today.addDays(1).toString("yyyyMMdd"), "", true, false},
      {"meet-tomorrow", "Tomorrow", stamp(now.addDays(1)), stamp(now.addDays(1).addSecs(1800)), "", false, false},
  };
  for (const Meeting &m : meetings) {
    MailMessage msg;
    msg.id = m.id;
    msg.account = "acc1";
    msg.folder = "INBOX";
    msg.folderRole = FolderRole::inbox;
    // The meeting's position in the list makes each number different; the base keeps them together
    // in a range of their own.
    msg.uid = 900000 + int(&m - meetings.data());
    msg.messageID = QStringLiteral("<%1@example.org>").arg(m.id);
    msg.threadID = m.id;
    msg.subject = "Invitation";
    msg.from = Address{QString("Org"), "org@example.org"};
    msg.date = QDateTime::currentDateTimeUtc().addDays(-1);
    const bool allDay = std::string(m.id) == "meet-allday";
    // The values go in through a single call of arg, so a percent sign inside a title is not taken
    // for a place marker. An all-day meeting needs VALUE=DATE, as its dates have no time part.
    msg.calendarInvite = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%2\r\n"
                                        "DTSTART%3:%4\r\nDTEND%3:%5\r\n%6END:VEVENT\r\nEND:VCALENDAR\r\n")
                             .arg(m.id, m.summary, allDay ? ";VALUE=DATE" : "", m.start, m.end,
                                  m.location.isEmpty() ? QString() : "LOCATION:" + m.location + "\r\n");
    ASSERT_TRUE(MailStore::shared().upsertMessages(msg));
    MailStore::LoadedBody body;
    body.text = "invitation";
    body.invite = msg.calendarInvite;
    body.fullText = "invitation";
    // The invitation is stored with the message's body as well, as it would be after loading, so
    // nothing has to be fetched for the greeting to read it.
    ASSERT_TRUE(MailStore::shared().storeLoadedBody(msg.id, body));
  }
  MailEngine::shared().scheduleChange();
  Prefs::shared().setLayout(MailLayout::today);
  auto w = open();
  const QList<GreetingModel *> greetings = w->window()->findChildren<GreetingModel *>();
  ASSERT_FALSE(greetings.isEmpty());
  // The window may hold more than one of these models, and each gets the fixed clock. It is
  // captured by value, so it does not depend on this test's variables.
  for (GreetingModel *g : greetings) g->setClock([now] { return now; });
  settle();
  shoot(*w, "greeting-meetings-light-1.0");
  EXPECT_EQ(find(*w, "greetingMailbox")->property("text").toString(), "Inbox");
  QStringList summaries;
  QList<bool> joins;
  for (QQuickItem *card : allIn(find(*w, "meetingStrip"), "meetingCard")) {
    QQuickItem *summary = findIn(card, "meetingSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->property("textFormat").toInt(), int(Qt::PlainText));
    summaries << summary->property("text").toString();
    joins << (findIn(card, "meetingJoin") != nullptr);
  }
  // The all-day meeting comes first, as its day began at midnight, then 10:05 and 14:00.
  EXPECT_EQ(summaries, (QStringList{"Offsite", evil, "Planning"})) << "today's meetings, in order";
  // Two conditions are needed for the button: the all-day one is live but has no link, "Planning"
  // has a link but is hours away, and only the middle one has both.
  EXPECT_EQ(joins, (QList<bool>{false, true, false})) << "Join only while live and with a link";
  // A store change that leaves today's meetings keeps their cards.
  QList<QPointer<QQuickItem>> cards;
  // The pointers turn null if their cards are destroyed, so the comparison below fails when the
  // cards were made again, even if the new ones look the same.
  for (QQuickItem *card : allIn(find(*w, "meetingStrip"), "meetingCard")) cards << card;
  const MailMessage other = w->state().model().rows().value(0);
  // The read state of an ordinary message is changed. The row in the list has to follow it, which
  // proves that the refresh has happened before the cards are compared.
  MailStore::shared().setSeen(other.id, !other.seen);
  MailEngine::shared().scheduleChange();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->state().model().rows().value(0).seen != other.seen; }, 60000));
  settle();
  QList<QPointer<QQuickItem>> after;
  for (QQuickItem *card : allIn(find(*w, "meetingStrip"), "meetingCard")) after << card;
  EXPECT_EQ(after, cards) << "the meeting cards were made again for an unrelated change";
  MailStore::shared().setSeen(other.id, other.seen);
  MailEngine::shared().scheduleChange();
  QTest::qWait(300);
  EXPECT_EQ(connections, 0) << "a meeting summary made the window fetch an image";
  for (const Meeting &m : meetings) MailStore::shared().exec(QStringLiteral("DELETE FROM messages WHERE id='%1'").arg(m.id));
  MailEngine::shared().scheduleChange();
  settle();
}

// An invitation for today in the inbox, its calendar stored as its body.
void putMeeting(const QString &id, int uid, const QString &summary, const QString &start, const QString &end,
                bool allDay, const QString &location) {
  // Each call needs its own id and uid, because the id also serves as the thread and the calendar
  // entry. A failed assertion leaves only this function, and the caller then misses the card when
  // it waits for three.
  MailMessage msg;
  msg.id = id;
  msg.account = "acc1";
  msg.folder = "INBOX";
  msg.folderRole = FolderRole::inbox;
  msg.uid = uid;
  msg.messageID = "<" + id + "@example.org>";
  msg.threadID = id;
  msg.subject = "Invitation";
  msg.from = Address{QString("Org"), "org@example.org"};
  msg.date = QDateTime::currentDateTimeUtc().addDays(-1);
  msg.calendarInvite = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%2\r\n"
                                      "DTSTART%3:%4\r\nDTEND%3:%5\r\n%6END:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(id, summary, allDay ? ";VALUE=DATE" : "", start, end,
                                location.isEmpty() ? QString() : "LOCATION:" + location + "\r\n");
  ASSERT_TRUE(MailStore::shared().upsertMessages(msg));
  MailStore::LoadedBody body;
  body.text = "invitation";
  body.invite = msg.calendarInvite;
  body.fullText = "invitation";
  ASSERT_TRUE(MailStore::shared().storeLoadedBody(msg.id, body));
}

// The list's actions in every look, each state in a window of its own (a
// new text scale rebuilds the window's content, closing any menu): the row
// menu for one and two rows, a hovered row in both layouts, the open inbox
// filter, the greeting with a live, a later and an all-day meeting, each
// empty state, and the Message menu.
TEST_F(MainWindowTest, ScreenshotsOfTheListsActionsInEveryLook) {
  const auto centre = [](QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
  // Takes the result of popup() directly: a popup that was not found gives false and not a crash,
  // and a found one is waited for until its entrance has finished.
  const auto opened = [](QObject *p) { return p && QTest::qWaitFor([p] { return p->property("opened").toBool(); }, 60000); };
  const QList<Account> accounts = AccountStore::shared().accounts();
  const bool smartBefore = Prefs::shared().smartInbox();
  const QDateTime now(QDate::currentDate(), QTime(10, 0));
  const auto stamp = [](const QDateTime &t) { return t.toString("yyyyMMdd'T'HHmmss"); };
  const QDate today = now.date();
  putMeeting("shot-live", 910001, "Design review", stamp(now.addSecs(300)), stamp(now.addSecs(2100)), false,
             "https://meet.example.org/abc");
  putMeeting("shot-later", 910002, "Planning", stamp(now.addSecs(4 * 3600)), stamp(now.addSecs(5 * 3600)), false,
             "https://meet.example.org/def");
  putMeeting("shot-allday", 910003, "Offsite", today.toString("yyyyMMdd"), today.addDays(1).toString("yyyyMMdd"), true,
             "");
  MailEngine::shared().scheduleChange();

  // Returns the function that opens the row menu, for two selected rows or for the clicked one
  // alone. `two` is captured by value, since the inner function is called after this one has
  // returned.
  const auto rowMenu = [&](bool two) {
    return [&, two](MainWindow &w) {
      const QList<MailMessage> rows = w.state().model().rows();
      AppState::shared().setSelection(two ? QSet<QString>{rows[1].id, rows[3].id} : QSet<QString>{});
      settle();
      QTest::mouseClick(w.window(), Qt::RightButton, Qt::NoModifier, centre(rowItem(w, 1)));
      return opened(popup(w, "rowMenu"));
    };
  };
  // Moves the pointer twice, first one point below the centre and then onto it, so that there is a
  // movement even if it already stood there. The result says whether the buttons have appeared.
  const auto hover = [&](MainWindow &w) {
    QQuickItem *row = rowItem(w, 2);
    if (!row) return false;
    QTest::mouseMove(w.window(), centre(row) + QPoint(0, 1));
    QTest::mouseMove(w.window(), centre(row));
    return QTest::qWaitFor([&] { return findIn(rowItem(w, 2), "hoverActions") != nullptr; }, 60000);
  };
  const auto list = [](MainWindow &w) { return find(w, "messageList"); };
  const auto menuOf = [](const char *name) { return [name](MainWindow &w) { return popupItem(popup(w, name)); }; };
  // `show` brings the state about and reports success; `view` then names the item that checkShot
  // examines. They are separate because a menu or a hovered row can be found only once it is
  // there.
  struct State {
    const char *name;
    MailLayout layout;
    Mailbox mailbox;
    std::function<bool(MainWindow &)> show;
    std::function<QQuickItem *(MainWindow &)> view;
  };
  const QList<State> states = {
      {"row-menu-two-rows", MailLayout::panels, Mailbox::allInboxes(), rowMenu(true), menuOf("rowMenu")},
      {"row-menu-one-row", MailLayout::panels, Mailbox::allInboxes(), rowMenu(false), menuOf("rowMenu")},
      {"hovered-row", MailLayout::panels, Mailbox::allInboxes(), hover, [&](MainWindow &w) { return rowItem(w, 2); }},
      {"hovered-wide-row", MailLayout::wide, Mailbox::allInboxes(), hover,
       [&](MainWindow &w) { return rowItem(w, 2); }},
      {"filter-menu", MailLayout::panels, Mailbox::important(),
       [&](MainWindow &w) {
         QQuickItem *filter = find(w, "inboxFilter");
         if (!filter) return false;
         QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre(filter));
         return opened(popup(w, "inboxFilterMenu"));
       },
       menuOf("inboxFilterMenu")},
      {"greeting-meetings", MailLayout::today, Mailbox::allInboxes(),
       [&](MainWindow &w) {
         // The clock is set before the cards are counted: without it the number of live and coming
         // meetings would depend on the time of day at which the test runs.
         for (GreetingModel *g : w.window()->findChildren<GreetingModel *>()) g->setClock([now] { return now; });
         return QTest::qWaitFor([&] { return allIn(find(w, "meetingStrip"), "meetingCard").size() == 3; }, 60000);
       },
       list},
      {"empty-a-label-without-mail", MailLayout::panels, Mailbox::label("No Such Label"),
       [&](MainWindow &w) { return find(w, "emptyTitle") != nullptr; }, list},
      {"empty-no-account", MailLayout::panels, Mailbox::label("No Such Label"),
       [&](MainWindow &w) {
         AccountStore::shared().setAccounts({});
         return QTest::qWaitFor([&] { return find(w, "emptyAddAccount") != nullptr; }, 60000);
       },
       list},
      {"empty-an-empty-inbox", MailLayout::panels, Mailbox::accountInbox("no-such-account"),
       [&](MainWindow &w) { return find(w, "emptyMascot") != nullptr; }, list},
      {"message-menu", MailLayout::panels, Mailbox::allInboxes(),
       [&](MainWindow &w) {
         QQuickItem *title = nullptr;
         // The menu bar's title has no object name that is used here, so it is found by its type
         // and its text.
         std::function<void(QQuickItem *)> scan = [&](QQuickItem *i) {
           if (i->inherits("QQuickMenuBarItem") && i->property("text").toString() == "Message") title = i;
           for (QQuickItem *k : i->childItems()) scan(k);
         };
         scan(w.window()->contentItem());
         if (!title) return false;
         QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, centre(title));
         return opened(popup(w, "messageMenu"));
       },
       menuOf("messageMenu")},
  };
  // Ten states in four looks make forty windows. Preferences, mailbox and accounts are set or put
  // back on each round, so a failed state does not spoil the next.
  for (const State &st : states) {
    for (const Look &look : looks) {
      SCOPED_TRACE(std::string(st.name) + " " + look.name);
      Prefs::shared().setLayout(st.layout);
      // The filter exists only with the smart inbox, so it is switched on for the important
      // mailbox; the other states keep the value from before the test.
      Prefs::shared().setSmartInbox(st.mailbox == Mailbox::important() || smartBefore);
      Prefs::shared().setAppearance(look.appearance);
      Prefs::shared().setTextScale(look.scale);
      AppState::shared().setMailbox(st.mailbox);
      auto w = open();
      const bool shown = st.show(*w);
      EXPECT_TRUE(shown) << "the state did not come about";
      // Without the state there is no item to examine, and `view` could fail on it; the missing
      // state has already been recorded as a failure.
      if (shown) {
        QTest::qWait(300);  // entrances and hover fades
        checkShot(*w, look, QString::fromLatin1(st.name), st.view(*w));
      }
      // Escape closes a menu that is still open. Then the window is destroyed before the accounts
      // come back, so the empty state does not have to react once more.
      QTest::keyClick(w->window(), Qt::Key_Escape);
      settle();
      w.reset();
      AccountStore::shared().setAccounts(accounts);
      AppState::shared().setSelection({});
    }
  }
  // The three invitations would otherwise stand in the greeting and in the list of every test that
  // runs after this one.
  for (const char *id : {"shot-live", "shot-later", "shot-allday"})
    MailStore::shared().exec(QStringLiteral("DELETE FROM messages WHERE id='%1'").arg(id));
  MailEngine::shared().scheduleChange();
  Prefs::shared().setSmartInbox(smartBefore);
  AppState::shared().setMailbox(Mailbox::allInboxes());
  settle();
}

}  // namespace
