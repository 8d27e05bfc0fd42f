// Messages dragged onto the sidebar of the real main window, over an account
// on Dovecot: each drop lands on the server once its undo time has passed
// (star at once), as Python's imaplib reads the folders afterwards.
#include "accounts/account_store.h"
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"
#include "ui/list/main_window.h"
#include "ui/sidebar/sidebar_state.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

// Drops messages on the sidebar rows of a main window and checks that a Dovecot server ends up
// with the matching folders and star. SetUp delivers the mail and starts an engine with its own
// store syncing against the server; the test waits for the mail to arrive, sends drag events to
// the window, then polls the server until everything has landed. The waits go through QTest, which
// keeps the event loop running. kWait, in milliseconds, limits both the first sync and the
// landing. Settings and app state are the shared ones, so TearDown puts some of them back.
constexpr int kWait = 60000;

class SidebarDropsDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ASSERT_TRUE(dovecot_.isRunning()) << dovecot_.error().toStdString();
    ASSERT_TRUE(dovecot_.addUser("ann", password_));
    // Four of these get dropped somewhere. Five is never touched, so finding it in the inbox at
    // the end shows that other mail stays put.
    for (const char *subject : {"One", "Two", "Three", "Four", "Five"})
      ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", carolToAnn(subject)));
    // Gives the test a message that starts outside the inbox, to be dropped on Inbox.
    ASSERT_TRUE(dovecot_.deliver("ann", "Archive", carolToAnn("Old")));
    account_.id = "dove-ann";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    account_.username = "ann";
    account_.imap = {dovecot_.host(), int(dovecot_.imapsPort()), ConnectionSecurity::tls};

    AccountStore::shared().setAccounts({account_});
    Prefs::shared().setSmartInbox(false);
    // An empty order and an empty hidden list give the default sidebar, so an earlier change to
    // the settings can't hide a row the test drops on.
    Prefs::shared().setSidebarOrder({});
    Prefs::shared().setHiddenMailboxes({});
    engine_.setStore(&store_);
    // No connection was ever opened under this name, so QtDBus hands back one that isn't
    // connected, and the test stays off the desktop's real buses.
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    // The lambda reads password_ through `this`, so the fixture has to outlive any sync that may
    // still ask for it.
    host_ = std::make_shared<EngineSyncHost>(engine_, [this](const Account &) { return password_; });
    AccountSync::Environment env;
    env.store = &store_;
    IMAPClientOptions imapOptions;
    // The account connects over TLS, so the client is given the CA certificates of the test server
    // to check its certificate against.
    imapOptions.extraCaCertificates = dovecot_.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    env.bodiesDirectory = freshDir("sidebar-drops-bodies");
    engine_.setSyncFactory(accountSyncFactory(host_, env));
    // Store, accounts and sync factory are all set before the engine starts.
    engine_.start();
    AppState::shared().setAccountFilter(std::nullopt);
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
  }
  void TearDown() override {
    // Syncing stops while the server, the store and the password are still there; the members are
    // destroyed only after TearDown.
    engine_.stopSync(account_.id);
    AccountStore::shared().setAccounts({});
    Prefs::shared().setSmartInbox(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(200);
  }

  // Looks in the local store, not on the server, so it gives nothing until the message has been
  // synced into that folder. Only the first 50 rows of the folder are searched.
  std::optional<QString> idOf(const QString &folder, const QString &subject) {
    for (const MailMessage &m : store_.messages("account=? AND folder=?", {account_.id, folder}, 50))
      if (m.subject == subject) return m.id;
    return std::nullopt;
  }

  // Goes through the tree depth first and returns the first visible item of that name. A null root
  // gives null, so a failed lookup can be passed straight in.
  static QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }

  // The row by its title, scrolled into the list's view first.
  static QQuickItem *row(MainWindow &w, const QString &title) {
    const QString name = "sidebarRow:" + title;
    QQuickItem *list = findIn(w.window()->contentItem(), "sidebarList");
    if (!list) return nullptr;
    // The whole row must lie inside the list. With a row cut off at the edge, its centre, where
    // the drop goes, could be outside the visible part.
    const auto inView = [&](QQuickItem *item) {
      const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
      return r.top() >= 0 && r.bottom() <= list->height();
    };
    if (QQuickItem *item = findIn(list, name); item && inView(item)) return item;
    // A ListView's content need not begin at 0, so the scan runs from originY to originY plus the
    // content height.
    const double top = list->property("originY").toDouble();
    const double end = top + list->property("contentHeight").toDouble();
    for (double y = top; y <= end; y += 40) {
      list->setProperty("contentY", y);
      // A ListView creates delegates only around the visible part, so events must be processed
      // after each 40 pixel step before the row can be found.
      QCoreApplication::processEvents();
      if (QQuickItem *item = findIn(list, name); item && inView(item)) return item;
    }
    return nullptr;
  }

  // Our own drag of `ids`, let go over the row.
  static bool drop(MainWindow &w, const QString &title, const QStringList &ids) {
    QQuickItem *item = row(w, title);
    // An ASSERT can't be used in a function that returns a value, so the failure is recorded here
    // and the next line leaves by hand.
    EXPECT_NE(item, nullptr) << title.toStdString();
    if (!item) return false;
    QMimeData mime;
    mime.setData(SidebarState::kMessageIDsType, ids.join('\n').toUtf8());
    // The events take window coordinates, so the centre of the row is mapped to the scene.
    const QPoint p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // Enter, move and drop follow in the order a real drag sends them. sendEvent() returns only
    // after the event is handled, so the mime data on the stack outlives its use.
    QDragEnterEvent enter(p, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &enter);
    QDragMoveEvent move(p, Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &move);
    QDropEvent dropped(QPointF(p), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window(), &dropped);
    // Lets the event loop run for about 180 ms, so work queued by the drop can start before the
    // next row is looked up.
    for (int i = 0; i < 6; ++i) QTest::qWait(30);
    return dropped.isAccepted();
  }

  DovecotServer dovecot_;
  QString password_ = "s3cret";
  Account account_;
  // Declared before engine_, which is given a pointer to it: members are destroyed in reverse
  // order, so the engine goes first.
  MailStore store_{freshDir("sidebar-drops-dovecot") + "/mail.sqlite"};
  MailEngine engine_;
  std::shared_ptr<EngineSyncHost> host_;
};

TEST_F(SidebarDropsDovecot, EachDropLandsOnTheServer) {
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return store_.messages("account=? AND folder=?", {account_.id, "INBOX"}, 10).size() == 5 &&
               idOf("Archive", "Old").has_value();
      },
      kWait))
      << "the account never synchronised";

  MainWindow w(AppState::shared(), engine_, Prefs::shared());
  ASSERT_TRUE(w.open());
  w.window()->resize(1320, 900);
  w.window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));

  struct Drop {
    const char *row;
    QString folder, subject;
  };
  // The first column is the row dropped on, the second the folder the message comes from. Starred
  // is the one target that sets a flag instead of moving the message.
  const Drop drops[] = {{"Archive", "INBOX", "One"}, {"Trash", "INBOX", "Two"},  {"Junk", "INBOX", "Three"},
                        {"Starred", "INBOX", "Four"}, {"Inbox", "Archive", "Old"}};
  for (const Drop &d : drops) {
    SCOPED_TRACE(d.row);
    const std::optional<QString> id = idOf(d.folder, d.subject);
    ASSERT_TRUE(id.has_value()) << d.subject.toStdString();
    EXPECT_TRUE(drop(w, d.row, {*id}));
  }

  // After the undo time each folder holds what was dropped on it; the
  // starred message stays in the inbox, flagged.
  const auto subjects = [](const QJsonArray &rows) {
    QStringList out;
    for (const QJsonValue &r : rows) out << r.toObject().value("subject").toString();
    // Sorted so that the order in which the server lists messages doesn't matter; the expected
    // lists are alphabetical for the same reason.
    out.sort();
    return out;
  };
  const auto flagged = [](const QJsonArray &rows, const QString &subject) {
    // A message that isn't in the folder reads as not flagged, so the check fails for it as well.
    for (const QJsonValue &r : rows)
      if (r.toObject().value("subject").toString() == subject)
        return r.toObject().value("flags").toArray().contains(QJsonValue("\\Flagged"));
    return false;
  };
  QJsonObject seen;
  QElapsedTimer asked;
  const bool landed = QTest::qWaitFor(
      [&] {
        // qWaitFor calls this every few milliseconds, and each question is a round trip to the
        // server, so it asks at most once in two seconds. The timer is invalid at first, so the
        // first call asks at once.
        if (asked.isValid() && asked.elapsed() < 2000) return false;
        asked.start();
        seen = dovecot_.peekFolders("ann", password_, {"INBOX", "Archive", "Trash", "Junk"});
        // The inbox began with five: One, Two and Three leave and Old comes in, which makes Five,
        // Four and Old. All the conditions must hold in the same answer, and `seen` keeps the last
        // answer for the failure message.
        return subjects(seen.value("INBOX").toArray()) == QStringList{"Five", "Four", "Old"} &&
               flagged(seen.value("INBOX").toArray(), "Four") &&
               subjects(seen.value("Archive").toArray()) == QStringList{"One"} &&
               subjects(seen.value("Trash").toArray()) == QStringList{"Two"} &&
               subjects(seen.value("Junk").toArray()) == QStringList{"Three"};
      },
      kWait);
  EXPECT_TRUE(landed) << QJsonDocument(seen).toJson().toStdString();
}

}  // namespace
