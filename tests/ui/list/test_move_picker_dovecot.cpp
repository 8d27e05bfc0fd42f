// The move picker in the real main window over an account on Dovecot: folder
// names the server keeps in modified UTF-7 are found by what the user reads,
// and a chosen folder receives the conversation on the server once the
// undo time has passed, as Python's imaplib sees it.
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
#include "ui/list/main_window_state.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::test;

namespace {

// Milliseconds, as an upper bound only: qWaitFor returns as soon as its condition holds, so a
// quick server costs no extra time.
constexpr int kWait = 60000;
// How Dovecot stores "été".
const QString kEteOnServer = QStringLiteral("&AOk-t&AOk-");

// The engine gets a plain pointer to store_ and the host a reference to engine_. Members are
// destroyed in reverse order of declaration, so host_ has to stay below engine_ and engine_ below
// store_.
class MovePickerDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend has to be picked before the first Quick window sets up its scene graph; software
    // rendering needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ASSERT_TRUE(dovecot_.isRunning()) << dovecot_.error().toStdString();
    ASSERT_TRUE(dovecot_.addUser("ann", password_));
    for (const QString &box : {QStringLiteral("Archive"), QStringLiteral("été")})
      ASSERT_TRUE(dovecot_.createMailbox("ann", box)) << box.toStdString();
    ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", carolToAnn("Summer plans")));
    account_.id = "dove-ann";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    account_.username = "ann";
    account_.imap = {dovecot_.host(), int(dovecot_.imapsPort()), ConnectionSecurity::tls};

    AccountStore::shared().setAccounts({account_});
    engine_.setStore(&store_);
    // A QDBusConnection made from a name that was never connected is a disconnected one, so badge
    // and sleep traffic stays off the desktop's real buses.
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    // The password is read from the fixture at the time of the call, so the fixture must outlive
    // the syncs that use this host.
    host_ = std::make_shared<EngineSyncHost>(engine_, [this](const Account &) { return password_; });
    AccountSync::Environment env;
    env.store = &store_;
    IMAPClientOptions imapOptions;
    imapOptions.extraCaCertificates = dovecot_.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    env.bodiesDirectory = freshDir("move-picker-bodies");
    engine_.setSyncFactory(accountSyncFactory(host_, env));
    // Started only after the store, the accounts and the sync factory are set, since the syncs are
    // built from them.
    engine_.start();
    AppState::shared().setAccountFilter(std::nullopt);
    AppState::shared().setMailbox(Mailbox::allInboxes());
  }
  // googletest runs this even when an ASSERT in SetUp failed. The shared singletons outlive the
  // fixture, so the move target, selection and accounts are emptied here, and the sync is stopped
  // while the store still exists.
  void TearDown() override {
    AppState::shared().setMoveTarget(std::nullopt);
    AppState::shared().setSelection({});
    engine_.stopSync(account_.id);
    AccountStore::shared().setAccounts({});
  }

  DovecotServer dovecot_;
  QString password_ = "s3cret";
  Account account_;
  MailStore store_{freshDir("move-picker-dovecot") + "/mail.sqlite"};
  MailEngine engine_;
  std::shared_ptr<EngineSyncHost> host_;
};

// Searches the visual tree depth first and skips items that are not effectively visible. A null
// root gives null, so calls can be nested without a check between them.
QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}
// Collects in childItems order, parents before children, so the texts read from the result come in
// that order too.
QList<QQuickItem *> allIn(QQuickItem *root, const QString &name) {
  QList<QQuickItem *> out;
  if (!root) return out;
  if (root->objectName() == name && root->isVisible()) out << root;
  for (QQuickItem *child : root->childItems()) out += allIn(child, name);
  return out;
}

TEST_F(MovePickerDovecot, TypedNamesFindTheServersFoldersAndTheMoveLandsThere) {
  // Three folders are INBOX, Archive and été. The message is waited for as well, because the
  // folder list alone does not show that INBOX was fetched.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return store_.folders(account_.id).size() >= 3 &&
               !store_.messages("account=? AND folder=?", {account_.id, "INBOX"}, 10).isEmpty();
      },
      kWait))
      << "the account never synchronised";
  QStringList paths;
  for (const MailFolder &f : store_.folders(account_.id)) paths << f.path;
  ASSERT_TRUE(paths.contains(kEteOnServer)) << "the server names the folder otherwise: "
                                            << paths.join(", ").toStdString();

  MainWindow w(AppState::shared(), engine_, Prefs::shared());
  ASSERT_TRUE(w.open());
  w.window()->resize(1320, 840);
  w.window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.state().model().count() == 1; }, kWait));
  // A copy, because the id is still needed after the move has taken the row out of the list.
  const MailMessage m = w.state().model().rows()[0];
  ASSERT_EQ(m.subject, "Summer plans");
  AppState::shared().setSelection({m.id});
  QTest::qWait(50);
  // The Message menu's key opens the picker on the selection.
  QTest::keyClick(w.window(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return AppState::shared().moveTarget().has_value(); }, kWait));
  QObject *picker = w.window()->findChild<QObject *>(QStringLiteral("movePicker"));
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->property("opened").toBool(); }, kWait));
  QQuickItem *content = w.window()->contentItem();
  // Looks the list up afresh on each call; a list that is missing or hidden reads as no folders.
  const auto shown = [&] {
    QStringList out;
    for (QQuickItem *i : allIn(findIn(content, "moveFolders"), "moveFolderPath")) out << i->property("text").toString();
    return out;
  };
  // Replaces the whole text of the field. For é the key is that of É, U+00C9, while the text sent
  // along stays é.
  const auto typed = [&](const QString &text) {
    QTest::keyClick(w.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.window(), Qt::Key_Backspace);
    // Qt's key codes of Latin-1 letters are their capitals' code points.
    for (const QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, w.window(), Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
    QTest::qWait(50);
  };

  struct Query {
    const char *name;
    QString text;
    QStringList folders;
  };
  const QList<Query> queries = {
      {"accented text against a modified UTF-7 name", QStringLiteral("été"), {QStringLiteral("été")}},
      {"capitals against a name in other case", QStringLiteral("ARCH"), {QStringLiteral("Archive")}},
  };
  for (const Query &q : queries) {
    SCOPED_TRACE(q.name);
    typed(q.text);
    EXPECT_EQ(shown(), q.folders);
  }

  // The last query left ARCH in the field, so the text is typed again to make été the first
  // visible row.
  typed(QStringLiteral("été"));
  QQuickItem *row = findIn(findIn(content, "moveFolders"), "moveFolder");
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier,
                    row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_.hidden().contains(m.id); }, kWait));
  EXPECT_EQ(engine_.toastText(), QStringLiteral("Moved to été"));

  // Committed on the server after the undo time; imaplib reads the result.
  QJsonObject seen;
  QElapsedTimer asked;
  // The first query goes out at once, later ones at least 2 s apart. A missing INBOX key also
  // reads as an empty array, so the check for exactly one moved message is what keeps an empty
  // answer from passing.
  const bool landed = QTest::qWaitFor(
      [&] {
        if (asked.isValid() && asked.elapsed() < 2000) return false;
        asked.start();
        seen = dovecot_.peekFolders("ann", password_, {"INBOX", kEteOnServer});
        const QJsonArray moved = seen.value(kEteOnServer).toArray();
        return seen.value("INBOX").toArray().isEmpty() && moved.size() == 1 &&
               moved[0].toObject().value("subject").toString() == "Summer plans";
      },
      kWait);
  EXPECT_TRUE(landed) << QJsonDocument(seen).toJson().toStdString();
}

}  // namespace
