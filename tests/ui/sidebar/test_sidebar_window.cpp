// The sidebar in the real main window on a generated store: rows set the
// mailbox, folders show decoded and indented, "Unpin" removes the pin
// however it was stored, drops of our own message drags act and others are
// refused, and names from the store show as text. Screenshots go to the
// build folder for a person to look at.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/list/main_window.h"
#include "ui/sidebar/sidebar_state.h"
#include "ui/theme/theme_bridge.h"

#include <QDir>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickView>
#include <QQmlEngine>
#include <QSettings>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quirn;

namespace {

// Drives the real main window with synthetic mouse and drag events, then checks both the shared
// state behind it and the items it draws. A test changes a setting or the store, lets events run
// through `settle()`, and looks its items up again by object name, since rows may be rebuilt in
// between. The settings, the engine and the store are shared by the whole program: `SetUp` puts
// the settings and account list back before each test, while what a test writes to the store stays
// there for the next.
QString shotPath(const QString &name) {
  const QString dir = quirn::test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  return dir + "/sidebar-" + name + ".png";
}

// Each test opens its own window over the shared objects. The store is generated once for the
// suite, so a test that needs a mail count unchanged afterwards has to undo its own edits.
class SidebarWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt Quick fixes its graphics backend with the first window, so this has to come before one is
    // made. Software drawing lets `grabWindow()` work without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 400;
    o.accounts = 3;
    const auto r = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(r.ok);
    // Read back after generating, and kept so that `SetUp` can restore the list once a test has
    // cut it down.
    accounts_ = AccountStore::shared().accounts();
    MailEngine::shared().setAccounts(accounts_);
  }

  void SetUp() override {
    // The header test ends with no accounts at all; without this line the next test would start
    // from that empty list.
    AccountStore::shared().setAccounts(accounts_);
    AppState::shared().setSelection({});
    AppState::shared().setAccountFilter(std::nullopt);
    AppState::shared().setMailbox(Mailbox::important());
    Prefs::shared().setSmartInbox(true);
    Prefs::shared().setSidebarOrder({});
    Prefs::shared().setHiddenMailboxes({});
    Prefs::shared().setAppearance(AppearanceMode::light);
    Prefs::shared().setTextScale(1.0);
    MailEngine::shared().setToast(std::nullopt);
  }

  // Windows and their pictures go before the program ends, not at its exit.
  void TearDown() override {
    // Objects given to `deleteLater()` wait for an event loop. The test's own window is already
    // destroyed here, as it was local to the test body, so this carries out the deletions it left
    // behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(200);
  }

  // The caller owns the window. The checks are EXPECTs because an ASSERT cannot return a value;
  // when no Quick window came up the object is returned all the same, so each test asserts
  // `window()` before using it.
  std::unique_ptr<MainWindow> open() {
    auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    EXPECT_TRUE(w->open());
    QQuickWindow *win = w->window();
    if (!win) return w;
    win->resize(1320, 900);
    win->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
    settle();
    return w;
  }

  // Runs the event loop for about 180 ms (6 x 30), enough for queued signals, bindings and row
  // changes. It waits for a time and not for a condition, so slower work such as a new revision is
  // polled for instead.
  static void settle() {
    for (int i = 0; i < 6; ++i) QTest::qWait(30);
  }
  // Marks the first unread conversation of the account in Important read
  // and waits for the revision that follows; returns its messages' ids.
  static QStringList readFirstUnreadConversation(const QString &account) {
    QStringList ids;
    for (const MailMessage &m : MailEngine::shared().messages(Mailbox::important(), account, 400))
      if (m.threadUnread > 0) {
        // The whole thread is marked, not just the row's message: a conversation with one unread
        // message left would still count as unread, and the callers expect the count to fall by
        // exactly one.
        for (const MailMessage &t : MailEngine::shared().threadMessages(m.threadID)) ids << t.id;
        break;
      }
    if (ids.isEmpty()) return ids;
    for (const QString &m : ids) EXPECT_TRUE(MailStore::shared().setSeen(m, true));
    // Taken before the change is scheduled; read afterwards, it could already be the new number
    // and the loop below would wait for one more. The loop gives up after 1200 x 50 ms, one
    // minute.
    const qint64 revision = MailEngine::shared().revision();
    MailEngine::shared().scheduleChange();
    for (int i = 0; i < 1200 && MailEngine::shared().revision() == revision; ++i) QTest::qWait(50);
    settle();
    return ids;
  }

  // Searches depth first through the visual children, which is where Qt Quick keeps delegates.
  // Hidden items never match, though their children are still searched, so null means "not shown"
  // and tests use it to prove absence. An item scrolled out of view still counts as visible here,
  // which is why `row()` checks the position as well.
  static QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }
  static QQuickItem *find(MainWindow &w, const QString &name) { return findIn(w.window()->contentItem(), name); }
  // The row by its title, scrolled into the list's view first (as a person
  // scrolls: step by step until the whole row shows).
  static QQuickItem *row(MainWindow &w, const QString &title) {
    const QString name = "sidebarRow:" + title;
    QQuickItem *list = find(w, "sidebarList");
    if (!list) return nullptr;
    const auto inView = [&](QQuickItem *item) {
      // In the list's own coordinates the viewport runs from 0 to its height. Asking for the whole
      // row keeps its centre, where clicks and drops land, inside the list.
      const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
      return r.top() >= 0 && r.bottom() <= list->height();
    };
    if (QQuickItem *item = findIn(list, name); item && inView(item)) return item;
    // A list view may shift its origin as rows come and go, so the content starts at `originY` and
    // not always at 0.
    const double top = list->property("originY").toDouble();
    const double end = top + list->property("contentHeight").toDouble();
    // Rows far outside the view may not exist as items yet, so one search from the top could miss
    // them. Each step of 40 brings in the next few, and running the events gives the list a chance
    // to build them.
    for (double y = top; y <= end; y += 40) {
      list->setProperty("contentY", y);
      QCoreApplication::processEvents();
      if (QQuickItem *item = findIn(list, name); item && inView(item)) return item;
    }
    return nullptr;
  }

  // Scene coordinates are the window's coordinates, which is what the synthetic mouse and drag
  // events take.
  static QPoint centre(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }

  static void click(MainWindow &w, const QString &title, Qt::MouseButton button = Qt::LeftButton) {
    QQuickItem *item = row(w, title);
    // A failed ASSERT leaves only this helper. The test itself goes on, and its next check fails
    // too.
    ASSERT_NE(item, nullptr) << title.toStdString();
    QTest::mouseClick(w.window(), button, Qt::NoModifier, centre(item));
    settle();
  }

  // A drag of `mime` from outside the window, let go over the row.
  static bool drop(MainWindow &w, const QString &title, QMimeData *mime) {
    QQuickItem *item = row(w, title);
    EXPECT_NE(item, nullptr) << title.toStdString();
    if (!item) return false;
    const QPoint p = centre(item);
    // The order enter, move, drop matters: Qt Quick passes a drop on to the area that took the
    // enter, so a drop sent alone would reach no row.
    QDragEnterEvent enter(p, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &enter);
    QDragMoveEvent move(p, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &move);
    QDropEvent dropped(QPointF(p), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &dropped);
    settle();
    return dropped.isAccepted();
  }

  // Builds what one of the app's own message drags carries: the ids as UTF-8, one to a line, under
  // the private type. Ids "a" and "b" become "a\nb". The caller owns the result.
  static QMimeData *ours(const QStringList &ids) {
    auto *m = new QMimeData;
    m->setData(SidebarState::kMessageIDsType, ids.join('\n').toUtf8());
    return m;
  }

  // At most `n` messages over all accounts, so callers check the size before they index.
  static QList<MailMessage> inboxMail(int n) {
    return MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, n);
  }

  // The three generated accounts in store order. Tests pick them by index, and keep to different
  // ones where a status or a count must not mix.
  static inline QList<Account> accounts_;
};

TEST_F(SidebarWindowTest, RowsSetTheMailboxAndTheInboxIsLitForEveryInboxView) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  QQuickItem *sidebar = find(*w, "mailSidebar");
  ASSERT_NE(sidebar, nullptr);
  EXPECT_EQ(sidebar->width(), 228);
  EXPECT_EQ(find(*w, "sidebar"), nullptr);  // the placeholder is gone

  struct Case {
    const char *row;
    Mailbox mailbox;
  };
  // Inbox comes last on purpose: `SetUp` already selects Important, so clicking Inbox first would
  // pass even if the click did nothing.
  const Case cases[] = {{"Starred", Mailbox::flagged()},
                        {"Needs Reply", Mailbox::needsReply()},
                        {"Junk", Mailbox::role(FolderRole::spam)},
                        {"Today", Mailbox::brief()},
                        {"Inbox", Mailbox::important()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    click(*w, c.row);
    EXPECT_EQ(AppState::shared().mailbox(), c.mailbox);
    EXPECT_TRUE(row(*w, c.row)->property("selected").toBool());
  }
  // Set directly rather than by a click, so this proves the row follows a mailbox chosen
  // elsewhere. All three inbox views have to light the same row.
  for (const Mailbox &m : {Mailbox::other(), Mailbox::allInboxes(), Mailbox::important()}) {
    AppState::shared().setMailbox(m);
    settle();
    EXPECT_TRUE(row(*w, "Inbox")->property("selected").toBool()) << Mailbox::caseName(m.kind()).toStdString();
  }
  // With the smart inbox off the same row must lead to all inboxes instead of Important.
  Prefs::shared().setSmartInbox(false);
  settle();
  click(*w, "Inbox");
  EXPECT_EQ(AppState::shared().mailbox(), Mailbox::allInboxes());
  EXPECT_EQ(row(*w, "Promotions"), nullptr);  // no tab rows without the smart inbox
}

TEST_F(SidebarWindowTest, HeaderFollowsTheAccountsAndTheFilter) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  // Both lambdas find the item anew on each call, so they read the text as it is after the latest
  // change.
  const auto title = [&] { return find(*w, "sidebarTitle")->property("text").toString(); };
  const auto subtitle = [&] { return find(*w, "sidebarSubtitle")->property("text").toString(); };
  EXPECT_EQ(title(), "All Inboxes");
  EXPECT_EQ(subtitle(), "3 accounts");
  AppState::shared().setAccountFilter(accounts_[1].id);
  settle();
  EXPECT_EQ(subtitle(), accounts_[1].email);
  EXPECT_NE(find(*w, "headerAvatar"), nullptr);
  w->window()->grabWindow().save(shotPath("filtered"));
  // The filter goes first, so the address expected next can only come from there being a single
  // account. The filter also named an account that the shortened list no longer holds.
  AppState::shared().setAccountFilter(std::nullopt);
  AccountStore::shared().setAccounts({accounts_[0]});
  settle();
  EXPECT_EQ(subtitle(), accounts_[0].email);
  w->window()->grabWindow().save(shotPath("one-account"));
  // With no accounts the title falls back to the app's name, and the Folders heading goes along
  // with its rows.
  AccountStore::shared().setAccounts({});
  settle();
  EXPECT_EQ(title(), "Quirn");
  EXPECT_EQ(subtitle(), "0 accounts");
  EXPECT_EQ(find(*w, "sidebarHeader:Folders"), nullptr);
  w->window()->grabWindow().save(shotPath("no-accounts"));
}

TEST_F(SidebarWindowTest, FoldersShowDecodedIndentedAndAsPlainText) {
  MailStore &store = MailEngine::shared().store();
  const QString acct = accounts_[0].id;
  store.upsertFolder(MailFolder{acct, "Projekte", "Projekte", FolderRole::other, QString("/"), 1, 0, 0, false});
  store.upsertFolder(MailFolder{acct, "Projekte/&AMQ-rger", "x", FolderRole::other, QString("/"), 1, 0, 0, false});
  store.upsertFolder(MailFolder{acct, "Projekte/&AMQ-rger/a/b/c", "c", FolderRole::other, QString("/"), 1, 0, 0, false});
  // The delimiter here is ".", so the slash in "</b>" must not split the path: the row keeps the
  // full text at the top level.
  store.upsertFolder(MailFolder{acct, "<b>x</b>", "x", FolderRole::other, QString("."), 1, 0, 0, false});
  AppState::shared().setAccountFilter(acct);
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  QQuickItem *nested = row(*w, QString::fromUtf8("\u00C4rger"));
  ASSERT_NE(nested, nullptr);
  // One level below "Projekte" is one step of 14.
  EXPECT_EQ(nested->property("indent").toDouble(), 14);
  QQuickItem *deep = row(*w, "c");
  ASSERT_NE(deep, nullptr);
  // This path lies four levels below its root, which would be 56 at 14 a step. The expected 42 is
  // three steps, so the indent stops growing there.
  EXPECT_EQ(deep->property("indent").toDouble(), 42);
  QQuickItem *bold = row(*w, "<b>x</b>");
  ASSERT_NE(bold, nullptr);
  QQuickItem *boldTitle = findIn(bold, "rowTitle");
  ASSERT_NE(boldTitle, nullptr);
  // Plain text makes the tags appear as typed; a rich text format would draw a bold x.
  EXPECT_EQ(boldTitle->property("textFormat").toInt(), int(Qt::PlainText));
  click(*w, QString::fromUtf8("\u00C4rger"));
  // The title is decoded but the mailbox keeps the stored path, which is the folder's key.
  EXPECT_EQ(AppState::shared().mailbox(), Mailbox::folder(acct, "Projekte/&AMQ-rger"));
  w->window()->grabWindow().save(shotPath("folders"));
}

TEST_F(SidebarWindowTest, UnpinRemovesThePinWhateverItsCase) {
  MailStore &store = MailEngine::shared().store();
  // Stored by hand in another case; the row's menu must still remove it.
  ASSERT_TRUE(store.run("INSERT OR REPLACE INTO pins(addr, name, position) VALUES(?, ?, ?)",
                        {MailStore::Value::text(QString("Ann.Pin@Example.com")), MailStore::Value::text(QString("Ann Pin")),
                         MailStore::Value::integer(1)}));
  MailEngine::shared().scheduleChange();
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  ASSERT_NE(find(*w, "sidebarHeader:People"), nullptr);
  w->window()->grabWindow().save(shotPath("pins"));
  click(*w, "Ann Pin");
  // The person mailbox carries the address in its stored case, not lowered.
  EXPECT_EQ(AppState::shared().mailbox(), Mailbox::person("Ann.Pin@Example.com"));
  click(*w, "Ann Pin", Qt::RightButton);
  // Searched for under the window's content, so the menu has to open as an item inside the window;
  // one in a window of its own would not be found.
  QQuickItem *unpin = find(*w, "unpinItem");
  ASSERT_NE(unpin, nullptr);
  QTest::mouseClick(w->window(), Qt::LeftButton, Qt::NoModifier, centre(unpin));
  // The row goes only once the removal has come back through the engine, so this polls for up to a
  // minute instead of trusting `settle()`.
  QTRY_VERIFY_WITH_TIMEOUT(row(*w, "Ann Pin") == nullptr, 60000);
  EXPECT_TRUE(store.pins().isEmpty());
  // The heading goes with the last pin, which also relies on the store holding no other pin.
  EXPECT_EQ(find(*w, "sidebarHeader:People"), nullptr);
}

TEST_F(SidebarWindowTest, DropsOfOurMessagesActAndOthersAreRefused) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  const QList<MailMessage> mail = inboxMail(12);
  ASSERT_GE(mail.size(), 6);
  MailStore &store = MailEngine::shared().store();

  // Refused: rows that take no drops, unknown ids, and text from elsewhere.
  struct Refused {
    const char *name;
    const char *row;
    QMimeData *mime;
  };
  // Holds a real id, but as plain text: without the private type the drop has to be refused,
  // whatever the text says.
  auto *plain = new QMimeData;
  plain->setText(mail[0].id);
  // Archive does take drops, as the second half shows, so its two cases are refused for what they
  // carry and not for the row.
  const Refused refused[] = {{"today", "Today", ours({mail[0].id})},
                             {"snoozed", "Snoozed", ours({mail[0].id})},
                             {"a label", "Work", ours({mail[0].id})},
                             {"unknown ids", "Archive", ours({"no-such-id", ""})},
                             {"plain text naming a message", "Archive", plain}};
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(drop(*w, r.row, r.mime));
    // A refusal must leave no trace: no message to the user and nothing waiting to be done.
    EXPECT_FALSE(MailEngine::shared().toast().has_value());
    EXPECT_TRUE(MailEngine::shared().pending().isEmpty());
    // `ours()` and `plain` hand over raw pointers; each is used by one case only and is deleted
    // once its drop is over.
    delete r.mime;
  }
  EXPECT_TRUE(store.message(mail[0].id).has_value());

  // Taken: starring, then the moves (held back for undo, hidden at once).
  const MailMessage unflagged = [&] {
    for (const MailMessage &m : mail)
      if (!m.flagged) return m;
    return mail[0];
  }();
  std::unique_ptr<QMimeData> star(ours({unflagged.id}));
  EXPECT_TRUE(drop(*w, "Starred", star.get()));
  EXPECT_TRUE(store.message(unflagged.id)->flagged);

  // The Inbox case needs mail that is not in the inbox already. It is picked before the Archive
  // drop, so it is not one of the messages moved below.
  const QList<MailMessage> archived = MailEngine::shared().messages(Mailbox::role(FolderRole::archive), std::nullopt, 2);
  ASSERT_FALSE(archived.isEmpty());
  struct Taken {
    const char *row;
    QStringList ids;
    QString toast;
  };
  const Taken taken[] = {{"Archive", {mail[1].id, mail[2].id}, "Archived"},
                         {"Trash", {mail[3].id}, "Moved to Trash"},
                         {"Junk", {mail[4].id}, "Marked as spam"},
                         {"Inbox", {archived[0].id}, "Moved to Inbox"}};
  for (const Taken &t : taken) {
    SCOPED_TRACE(t.row);
    // Cleared for each case, so that a toast left by the one before cannot satisfy the check.
    MailEngine::shared().setToast(std::nullopt);
    const int before = int(MailEngine::shared().pending().size());
    std::unique_ptr<QMimeData> mime(ours(t.ids));
    EXPECT_TRUE(drop(*w, t.row, mime.get()));
    // Earlier moves may still be waiting for their undo time, so the size is compared with the one
    // just before this drop, not with zero.
    EXPECT_GT(MailEngine::shared().pending().size(), before);
    EXPECT_TRUE(MailEngine::shared().toastText().startsWith(t.toast)) << MailEngine::shared().toastText().toStdString();
  }
  w->window()->grabWindow().save(shotPath("after-drops"));
}

// The editor the settings window shows as its "Sidebar" tab.
TEST_F(SidebarWindowTest, EditorTicksAndResetsWhatTheSidebarShows) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  QQuickView view;
  // The view has its own QML engine, which needs to be told where the modules in the resources
  // are.
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setSource(QUrl(QStringLiteral("qrc:/Quirn/Sidebar/SidebarSettings.qml")));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  view.resize(460, 900);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  settle();
  QQuickItem *list = findIn(view.rootObject(), "sidebarEditorList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 24);
  QQuickItem *entry = findIn(view.rootObject(), "sidebarEntry:needsReply");
  ASSERT_NE(entry, nullptr);
  QQuickItem *box = findIn(entry, "entryShown");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->property("checked").toBool());
  // The row has to show before the click, or its absence afterwards would prove nothing.
  ASSERT_NE(row(*w, "Needs Reply"), nullptr);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre(box));
  settle();
  EXPECT_EQ(Prefs::shared().hiddenMailboxes(), QStringList({"needsReply"}));
  // A separate `QSettings` object reads the value back, so the choice has been stored and is not
  // just held in `Prefs`.
  EXPECT_EQ(QSettings("Quirn", "Quirn").value("hiddenMailboxes").toStringList(), QStringList({"needsReply"}));
  EXPECT_EQ(row(*w, "Needs Reply"), nullptr);  // the sidebar follows at once
  QQuickItem *reset = findIn(view.rootObject(), "resetSidebar");
  ASSERT_NE(reset, nullptr);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre(reset));
  settle();
  EXPECT_TRUE(Prefs::shared().hiddenMailboxes().isEmpty());
  // Found again from the root, as the reset may have rebuilt the entries and `box` could point to
  // a deleted item.
  EXPECT_TRUE(findIn(findIn(view.rootObject(), "sidebarEntry:needsReply"), "entryShown")->property("checked").toBool());
  EXPECT_NE(row(*w, "Needs Reply"), nullptr);
  view.grabWindow().save(shotPath("editor"));
}

// The faint fills of the window's own buttons (the Ask circle, the search
// field) follow a change of look made with the window open, in the picture
// as in the items: each is the look's foreground at its opacity over what
// lies beside it.
TEST_F(SidebarWindowTest, FaintFillsFollowAChangeOfLookWithTheWindowOpen) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  ThemeBridge &theme = ThemeBridge::shared();
  struct Fill {
    const char *name;
    double opacity;
  };
  const Fill fills[] = {{"askCircle", 0.07}, {"searchButton", 0.07}};
  // `SetUp` leaves the look light, so each of the three steps is a real change and both directions
  // are covered.
  for (const AppearanceMode look : {AppearanceMode::dark, AppearanceMode::light, AppearanceMode::dark}) {
    SCOPED_TRACE(look == AppearanceMode::dark ? "dark" : "light");
    Prefs::shared().setAppearance(look);
    // Checked before any event runs: the theme has to follow the preference within the call
    // itself.
    ASSERT_EQ(theme.dark(), look == AppearanceMode::dark);
    settle();
    const QImage img = w->window()->grabWindow();
    for (const Fill &f : fills) {
      SCOPED_TRACE(f.name);
      QQuickItem *item = find(*w, QString::fromLatin1(f.name));
      ASSERT_NE(item, nullptr);
      const QColor fill = theme.primaryAt(f.opacity);
      // The property shows that the binding followed; the pixels below show that the item was
      // painted again as well.
      EXPECT_EQ(item->property("color").value<QColor>(), fill);
      // Just inside its left edge, away from its text, and just outside it.
      const QPoint inside = item->mapToScene(QPointF(5, item->height() / 2)).toPoint();
      const QPoint beside = item->mapToScene(QPointF(-3, item->height() / 2)).toPoint();
      const QColor under = img.pixelColor(beside);
      const double a = fill.alphaF();
      // Ordinary blending, channel by channel: fill x a + under x (1 - a). White at 0.07 over a
      // grey of 30 would give 17.85 + 27.9, about 46.
      const QColor expected = QColor::fromRgbF(fill.redF() * a + under.redF() * (1 - a),
                                               fill.greenF() * a + under.greenF() * (1 - a),
                                               fill.blueF() * a + under.blueF() * (1 - a));
      const QColor seen = img.pixelColor(inside);
      // The three channel differences are added up, so a total of 6 leaves about 2 per channel for
      // rounding.
      EXPECT_LE(std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
                    std::abs(seen.blue() - expected.blue()),
                6)
          << "drawn " << seen.name().toStdString() << ", the look's fill over " << under.name().toStdString()
          << " is " << expected.name().toStdString();
    }
  }
}

// Pictures for a person to look at: light and dark, two text scales, the
// smart inbox on and off, one account filtered and one in error.
TEST_F(SidebarWindowTest, ScreenshotsAndAnAccountInError) {
  // Set before any window opens, so each new one has to pick up a status that already exists. The
  // tags in the message are there to show that it is drawn as text.
  MailEngine::shared().updateSyncState(accounts_[2].id, AccountSyncState::failed("<b>Wrong</b> password"));
  MailEngine::shared().updateSyncState(accounts_[0].id, AccountSyncState::idle(QDateTime::currentDateTimeUtc()));
  struct Shot {
    const char *name;
    AppearanceMode appearance;
    double scale;
    bool smart;
    bool filtered;
  };
  const Shot shots[] = {{"light-1.0-smart", AppearanceMode::light, 1.0, true, false},
                        {"dark-1.0-plain", AppearanceMode::dark, 1.0, false, false},
                        {"light-1.25-filtered", AppearanceMode::light, 1.25, true, true},
                        {"dark-1.25-smart", AppearanceMode::dark, 1.25, true, false}};
  for (const Shot &s : shots) {
    SCOPED_TRACE(s.name);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    Prefs::shared().setSmartInbox(s.smart);
    // Even with the filter on account 1, the error of account 2 is expected below.
    AppState::shared().setAccountFilter(s.filtered ? std::optional(accounts_[1].id) : std::nullopt);
    auto w = open();
    ASSERT_NE(w->window(), nullptr);
    QQuickItem *error = find(*w, "syncErrorText");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("text").toString(), SidebarList::accountName(accounts_[2]) + ": <b>Wrong</b> password");
    EXPECT_EQ(error->property("textFormat").toInt(), int(Qt::PlainText));
    // Comes from account 0, whose last sync was set to the current time above.
    EXPECT_EQ(find(*w, "syncStatusText")->property("text").toString(), "Updated just now");
    EXPECT_NE(find(*w, "accountErrorMark"), nullptr);
    // Compose's key hint never runs into its label; at the usual size it shows.
    QQuickItem *label = find(*w, "composeLabel");
    QQuickItem *hint = find(*w, "composeKeyHint");  // only a shown one
    ASSERT_NE(label, nullptr);
    // At 1.25 the hint may be hidden for lack of room, and then the overlap check is skipped.
    if (s.scale == 1.0) {
      EXPECT_NE(hint, nullptr);
    }
    if (hint) {
      // Both are mapped to the scene because label and hint may have different parents, whose own
      // coordinates could not be compared.
      const QRectF l = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
      const QRectF h = hint->mapRectToScene(QRectF(0, 0, hint->width(), hint->height()));
      EXPECT_GE(h.left(), l.right()) << "label ends at " << l.right() << ", hint starts at " << h.left();
    }
    w->window()->grabWindow().save(shotPath(s.name));
  }
  // The engine outlives this test, and the strip test starts by expecting no error on this
  // account.
  MailEngine::shared().updateSyncState(accounts_[2].id, AccountSyncState::idle(QDateTime::currentDateTimeUtc()));
}

}  // namespace

namespace {

// Typing a short name shows it at once wherever the sidebar names the
// account, in the rows and over the counts it had; typing a signature
// changes no row; the next change of the mail counts again.
TEST_F(SidebarWindowTest, ATypedShortNameShowsAtOnceAndTheNextMailIsCounted) {
  const QString id = accounts_[1].id;
  MailEngine::shared().store().upsertFolder(
      MailFolder{id, "Reise", "Reise", FolderRole::other, QString("/"), 1, 0, 0, false});
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  AccountStripState &strip = *w->sidebar().strip();
  // Returns a copy from the current list on each call, so no reference outlives a rebuild. The
  // `b.account` test passes over buttons that stand for no single account.
  const auto button = [&]() -> std::optional<AccountButton> {
    for (const AccountButton &b : strip.buttons()->buttons())
      if (b.account && b.account->id == id) return b;
    return std::nullopt;
  };
  ASSERT_TRUE(button());
  const qint64 before = button()->count;
  // There has to be at least one unread conversation, since the end of the test expects one fewer.
  ASSERT_GT(before, 0);

  SidebarModel &rows = *w->sidebar().rows();
  QSignalSpy renamedReset(&rows, &QAbstractItemModel::modelReset);
  Account edited = *AccountStore::shared().account(id);
  // One update per keystroke, each with the whole account, as typing in the settings would send
  // them.
  for (const char *typed : {"T", "Tr", "Trip"}) {
    edited.nickname = typed;
    AccountStore::shared().updateWhileTyping(edited);
  }
  settle();
  EXPECT_EQ(button()->account->nickname, "Trip");
  // A rename must keep the count the button already had.
  EXPECT_EQ(button()->count, before);
  EXPECT_NE(row(*w, QString::fromUtf8("Reise \u00B7 Trip")), nullptr);
  // A reset would rebuild the whole list and could lose its scroll position; new titles need only
  // `dataChanged`.
  EXPECT_EQ(renamedReset.count(), 0) << "the rows stay; only their titles change";

  // New spies, made after the renames have settled, so that only signals caused by the signature
  // are counted.
  QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
  edited.signatureHTML = "Best,<br>T";
  AccountStore::shared().updateWhileTyping(edited);
  settle();
  EXPECT_EQ(changed.count() + reset.count(), 0);

  // One unread conversation of that account read: counted afresh.
  const QStringList ids = readFirstUnreadConversation(id);
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_EQ(button()->count, before - 1);
  // The recount must not bring back the name from before the typing.
  EXPECT_EQ(button()->account->nickname, "Trip");
  for (const QString &m : ids) MailStore::shared().setSeen(m, false);
  AccountStore::shared().flush();
}

// The strip's buttons: a status change marks the account in error without
// counting again, and its counts follow the store through the sidebar's
// rebuild on each revision.
TEST_F(SidebarWindowTest, StripMarksErrorsOnStatusAndCountsOnRevision) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  AccountStripState &strip = *w->sidebar().strip();
  const QString id = accounts_[2].id;
  const auto button = [&]() -> std::optional<AccountButton> {
    for (const AccountButton &b : strip.buttons()->buttons())
      if (b.account && b.account->id == id) return b;
    return std::nullopt;
  };
  ASSERT_TRUE(button());
  // The account has to start without an error, or the mark seen later could be an old one.
  EXPECT_FALSE(button()->error);
  EXPECT_EQ(find(*w, "accountErrorMark"), nullptr);

  MailEngine::shared().updateSyncState(id, AccountSyncState::failed("Wrong password"));
  settle();
  EXPECT_TRUE(button()->error);
  EXPECT_NE(find(*w, "accountErrorMark"), nullptr);
  MailEngine::shared().updateSyncState(id, AccountSyncState::idle(QDateTime::currentDateTimeUtc()));
  settle();
  EXPECT_FALSE(button()->error);
  EXPECT_EQ(find(*w, "accountErrorMark"), nullptr);

  // An unread conversation of that account read: the next revision's count.
  const qint64 before = button()->count;
  ASSERT_GT(before, 0);
  const QStringList ids = readFirstUnreadConversation(id);
  ASSERT_FALSE(ids.isEmpty());
  // Two checks in one: the engine's own count must have fallen by one, and the button must show
  // that same number.
  const qint64 want = MailEngine::shared().count(Mailbox::important(), true, id);
  EXPECT_EQ(want, before - 1);
  EXPECT_EQ(button()->count, want);
  for (const QString &m : ids) MailStore::shared().setSeen(m, false);
  MailEngine::shared().scheduleChange();
}

// The sidebar, the strip, the list and its header, the toolbar and the badge
// all count after a revision; each distinct count is read from the store once
// for them all, and what they show is what a fresh read gives.
TEST_F(SidebarWindowTest, ARevisionReadsEachCountOnceForEveryView) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  MailEngine &engine = MailEngine::shared();
  const QList<MailMessage> rows = engine.messages(Mailbox::important(), std::nullopt, 400);
  QString changed;
  for (const MailMessage &m : rows)
    if (m.threadUnread > 0) {
      changed = m.id;
      break;
    }
  ASSERT_FALSE(changed.isEmpty());
  // A copy of the reads per count so far. The totals keep growing, so only the difference across
  // one revision says anything.
  const QHash<CountMemo::Key, qint64> before = engine.countMemo().allReads();
  const qint64 hits = engine.countMemo().hits();
  ASSERT_TRUE(MailStore::shared().setSeen(changed, true));
  const qint64 revision = engine.revision();
  engine.scheduleChange();
  // Waits up to a minute for the revision to move on; the assert after it tells a timeout apart
  // from a wrong count.
  for (int i = 0; i < 1200 && engine.revision() == revision; ++i) QTest::qWait(50);
  ASSERT_GT(engine.revision(), revision);
  settle();
  const QHash<CountMemo::Key, qint64> after = engine.countMemo().allReads();
  const CountMemo::Key important{CountMemo::What::unread, Mailbox::important(), std::nullopt};
  // Exactly one: the unread count of Important over all accounts must be read again, and by one
  // view only.
  EXPECT_EQ(after.value(important) - before.value(important), 1);
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    SCOPED_TRACE(qPrintable(Mailbox::caseName(it.key().mailbox.kind()) + " " + it.key().mailbox.text()));
    // A key that is new since the first copy has a `before` of 0, so its first read counts as one.
    // Counts that were not needed stay at 0 and pass.
    EXPECT_LE(*it - before.value(it.key()), 1) << "read from the store more than once for one revision";
  }
  // Reads alone could stay low if only one view asked; more hits prove that some count was served
  // from memory.
  EXPECT_GT(engine.countMemo().hits(), hits) << "the views shared no count";

  // What the views show is a fresh read's answer.
  const qint64 shown = w->sidebar().strip()->buttons()->buttons().value(0).count;
  // Asked for without an account, as the strip's first button stands for all of them.
  const qint64 fresh = engine.count(Mailbox::important(), true, std::nullopt);
  EXPECT_EQ(shown, fresh);
  // Unread again, so that later tests find the counts as they were.
  MailStore::shared().setSeen(changed, false);
  engine.scheduleChange();
}

}  // namespace
