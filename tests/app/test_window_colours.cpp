// The main window and a conversation window in the program's own style, in
// the light and the dark look: with an invitation open, every button and
// field of the window (the card's Accept, Maybe and Decline among them) is
// read against what lies behind it; so is every menu and tool tip of the
// main window's overlay.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "app/window_opener.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/control_colours.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"
#include "ui/theme/theme_bridge.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;
using quirn::test::checkControls;
using quirn::test::checkPopup;
using quirn::test::contrast;
using quirn::test::luminance;
using quirn::test::openPopups;
using quirn::test::over;

namespace {

constexpr int kWait = 60000;
const QString kInvite = QStringLiteral("colours-invite");

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root || !root->isVisible()) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

QQuickWindow *windowNamed(const QString &name) {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) return q;
  return nullptr;
}

// The first object of class `kind` whose `property` is `value`, in the
// window or held by one of its items (a list's rows have no object parent).
QObject *objectWith(QObject *root, const char *kind, const char *property, const QString &value) {
  const auto matches = [&](QObject *o) { return o->inherits(kind) && o->property(property).toString() == value; };
  for (QObject *o : root->findChildren<QObject *>())
    if (matches(o)) return o;
  QList<QQuickItem *> items;
  if (auto *w = qobject_cast<QQuickWindow *>(root)) items << w->contentItem();
  else if (auto *i = qobject_cast<QQuickItem *>(root)) items << i;
  while (!items.isEmpty()) {
    QQuickItem *item = items.takeFirst();
    for (QObject *o : item->children())
      if (matches(o)) return o;
    items << item->childItems();
  }
  return nullptr;
}

void saveShot(QQuickWindow *w, const QString &name) {
  const QString dir = test::binaryDir() + "/tests/app/screenshots";
  QDir().mkpath(dir);
  w->grabWindow().save(dir + "/" + name + ".png");
}

// The sidebar's Compose capsule, which the program draws itself: as drawn,
// its face is light only in the light look, and its label stands out from it.
void checkCompose(QQuickWindow *w, bool dark) {
  QQuickItem *button = findIn(w->contentItem(), "composeButton");
  QQuickItem *label = findIn(w->contentItem(), "composeLabel");
  ASSERT_TRUE(button && label);
  const QImage shot = w->grabWindow();
  const qreal ratio = shot.devicePixelRatio();
  // In the capsule's left padding: clear of the glyph, the label and the hint.
  const QPointF at = button->mapToScene(QPointF(6, button->height() / 2));
  const QColor face = shot.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
  if (dark)
    EXPECT_LT(luminance(face), 0.2) << "a light Compose face: " << face.name().toStdString();
  else
    EXPECT_GT(luminance(face), 0.8) << "a dark Compose face: " << face.name().toStdString();
  const QColor text = over(label->property("color").value<QColor>(), face);
  EXPECT_GE(contrast(text, face), 4.5) << text.name().toStdString() << " on " << face.name().toStdString();
}

class WindowColours : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The program draws its controls in this style; its palette is what the
    // windows have to override.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    fixture::Options o;
    o.messages = 60;
    o.accounts = 1;
    ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);
    MailEngine::shared().setAccounts(AccountStore::shared().accounts());
    plantInvitation();
  }

  // A meeting tomorrow, not yet answered: the card shows its three buttons.
  static void plantInvitation() {
    const QDateTime start = QDateTime(QDate::currentDate().addDays(1), QTime(11, 0)).toUTC();
    const auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
    MailMessage m;
    m.id = kInvite;
    m.account = AccountStore::shared().accounts().first().id;
    m.folder = QStringLiteral("INBOX");
    m.folderRole = FolderRole::inbox;
    m.uid = 990001;
    m.messageID = QStringLiteral("<colours-invite@example.org>");
    m.threadID = m.id;
    m.subject = QStringLiteral("Invitation: Planning");
    m.seen = true;
    m.from = Address{QStringLiteral("Org"), QStringLiteral("org@example.org")};
    m.date = QDateTime::currentDateTimeUtc().addSecs(-60);
    m.calendarInvite = QStringLiteral(
                           "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:colours-invite\r\n"
                           "SUMMARY:Planning\r\nLOCATION:Room 4\r\nORGANIZER;CN=Org:mailto:org@example.org\r\n"
                           "DTSTART:%1\r\nDTEND:%2\r\nSEQUENCE:0\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(stamp(start), stamp(start.addSecs(3600)));
    ASSERT_TRUE(MailStore::shared().upsertMessages(m));
    MailStore::LoadedBody body;
    body.text = body.fullText = QStringLiteral("You are invited.");
    body.invite = m.calendarInvite;
    ASSERT_TRUE(MailStore::shared().storeLoadedBody(m.id, body));
    MailEngine::shared().scheduleChange();
  }

  void SetUp() override {
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setRSVPAnswers({});
    main_ = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    ASSERT_TRUE(main_->open());
    main_->window()->resize(1320, 840);
    main_->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_->window()));
    opener_ = std::make_unique<WindowOpener>(main_->qml(), main_->qml().rootContext(), main_->window(),
                                             AppState::shared(), MailEngine::shared());
  }

  void TearDown() override {
    AppState::shared().setSelection({});
    Prefs::shared().setAppearance(AppearanceMode::system);
    opener_.reset();
    main_.reset();
    QTest::qWait(100);
  }

  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<WindowOpener> opener_;
};

// In each look, in the main window and in the conversation's own window,
// every control's text stands out from its face (or from the canvas where
// the style draws none), and in the dark look no face is the style's light
// grey.
TEST_F(WindowColours, ButtonsAndFieldsTakeTheWindowsColoursInBothLooks) {
  ThemeBridge &theme = ThemeBridge::shared();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    ASSERT_EQ(theme.darkAppearance(), dark);
    const QColor canvas = theme.canvasColor();
    ASSERT_EQ(luminance(canvas) < 0.2, dark) << canvas.name().toStdString();
    // Text in the theme's own signal colours is a deliberate mark, and the
    // card's Accept is filled with the accent on purpose.
    const QList<QColor> marks = {theme.accent(), theme.orange(), QColor("#D93025")};

    AppState::shared().setSelection({kInvite});
    QQuickWindow *w = main_->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findIn(w->contentItem(), "inviteMaybe") != nullptr; }, kWait));
    QTest::qWait(200);
    {
      SCOPED_TRACE("main window");
      // At least the card's Accept, Maybe and Decline.
      EXPECT_GE(checkControls(w->contentItem(), canvas, dark, marks), 3);
      checkCompose(w, dark);
      saveShot(w, QStringLiteral("window-colours-main-%1").arg(dark ? "dark" : "light"));
    }

    AppState::shared().openThreadWindow()(kInvite);
    QQuickWindow *thread = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          thread = windowNamed("thread");
          return thread && findIn(thread->contentItem(), "inviteMaybe") != nullptr;
        },
        kWait));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(thread));
    QTest::qWait(200);
    {
      SCOPED_TRACE("conversation window");
      EXPECT_GE(checkControls(thread->contentItem(), canvas, dark, marks), 3);
      saveShot(thread, QStringLiteral("window-colours-thread-%1").arg(dark ? "dark" : "light"));
    }
    QPointer<QQuickWindow> gone = thread;
    thread->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull() || !gone->isVisible(); }, kWait));
    AppState::shared().setSelection({});
  }
}

// Menus and tool tips live in the window's overlay, outside its content: in
// each look, the conversation's menu, an account's menu, a menu of the menu
// bar and a tool tip have a face of the window's colours and text that
// stands out from it. The dark look comes second, so the menus made in the
// light one must follow the change.
TEST_F(WindowColours, MenusAndToolTipsInTheOverlayTakeTheWindowsColoursInBothLooks) {
  ThemeBridge &theme = ThemeBridge::shared();
  QQuickWindow *w = main_->window();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
    ASSERT_EQ(theme.darkAppearance(), dark);
    const QColor canvas = theme.canvasColor();
    const QList<QColor> marks = {theme.accent(), theme.orange(), QColor("#D93025")};
    AppState::shared().setSelection({kInvite});
    // The conversation's parts are made in slices; the toolbar is used once
    // they all are.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QQuickItem *parts = findIn(w->contentItem(), "threadViewBody");
          return parts && parts->property("status").toInt() == 1 && findIn(w->contentItem(), "inviteMaybe");
        },
        kWait));

    struct Case {
      const char *name;
      std::function<QObject *()> popup;  // found, not yet open
    };
    const Case menus[] = {
        {"conversation menu",
         [&]() -> QObject * {
           // Made at its first use: the toolbar's "…" makes it.
           QQuickItem *more = findIn(w->contentItem(), "more");
           if (!more) return nullptr;
           // The toolbar is made in slices and placed at a later polish.
           if (!QQuickTest::qWaitForPolish(w, kWait)) return nullptr;
           QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                             more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
           QObject *menu = nullptr;
           (void)QTest::qWaitFor([&] { return (menu = objectWith(w, "QQuickMenu", "objectName", "moreMenu")) != nullptr; },
                                 kWait);
           return menu;
         }},
        {"account menu", [&] { return objectWith(w, "QQuickMenu", "objectName", "accountMenu"); }},
        {"menu bar menu", [&] { return objectWith(w, "QQuickMenu", "title", "File"); }},
    };
    for (const Case &c : menus) {
      SCOPED_TRACE(c.name);
      QObject *menu = c.popup();
      ASSERT_NE(menu, nullptr);
      ASSERT_TRUE(QMetaObject::invokeMethod(menu, "open"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWait));
      const QList<QQuickItem *> open = openPopups(w);
      ASSERT_EQ(open.size(), 1);
      // At least two of its items.
      EXPECT_GE(checkPopup(open.first(), canvas, dark, marks), 2);
      saveShot(w, QStringLiteral("window-colours-%1-%2").arg(QString::fromLatin1(c.name).replace(' ', '-'),
                                                            dark ? "dark" : "light"));
      QMetaObject::invokeMethod(menu, "close");
      ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).isEmpty(); }, kWait));
    }

    {
      SCOPED_TRACE("tool tip");
      QQuickItem *ask = findIn(w->contentItem(), "askButton");
      ASSERT_NE(ask, nullptr);
      QTest::mouseMove(w, ask->mapToScene(QPointF(ask->width() / 2, ask->height() / 2)).toPoint());
      ASSERT_TRUE(QTest::qWaitFor([&] { return !openPopups(w).isEmpty(); }, kWait));
      QTest::qWait(300);  // its fade-in
      EXPECT_GE(checkPopup(openPopups(w).first(), canvas, dark, marks), 1);
      saveShot(w, QStringLiteral("window-colours-tool-tip-%1").arg(dark ? "dark" : "light"));
      QTest::mouseMove(w, QPoint(w->width() - 5, w->height() - 5));
      ASSERT_TRUE(QTest::qWaitFor([&] { return openPopups(w).isEmpty(); }, kWait));
    }
    AppState::shared().setSelection({});
  }
}

}  // namespace
