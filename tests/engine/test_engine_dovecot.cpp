// The engine driving real synchronisation against a real Dovecot: actions
// show at once, reach the server behind (seen by Python's imaplib, a client
// of its own), and an undo in time keeps the server untouched.
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "store/mail_store.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/recording_services.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace quirn;
using namespace quirn::test;

namespace {

// Runs an engine with its real sync actors against one Dovecot shared by the suite. Tests stay
// apart by having a user, a store and an account each. Engine time is a manual clock while network
// traffic takes real time, so a test advances the clock to release held-back moves and then polls
// the server for the result.
class EngineOnDovecot : public ::testing::Test {
 protected:
  static inline DovecotServer *server = nullptr;
  static void SetUpTestSuite() { server = new DovecotServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  QString user;
  const QString password = "s3cret pass";
  // The engine is given the clock, the services and the store by reference or pointer, so these
  // are declared before it and destroyed after it.
  ManualClock clock;
  RecordingServices services;
  std::unique_ptr<MailStore> store;
  std::unique_ptr<MailEngine> engine;
  Account account;

  // A failed ASSERT here skips the test body, but TearDown still runs, perhaps with no engine made
  // yet.
  void SetUp() override {
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    // Static because each test gets a new fixture object: the users become ann1, ann2 and so on,
    // and no test sees another's mail.
    static int n = 0;
    user = QString("ann%1").arg(++n);
    ASSERT_TRUE(server->addUser(user, password));
    for (const char *box : {"Archive", "Trash", "Projects"}) ASSERT_TRUE(server->createMailbox(user, box));
    // Three messages with distinct subjects. The subjects identify the rows in every check, and
    // waitForFirstPass counts on there being three.
    for (const char *s : {"one", "two", "three"}) ASSERT_TRUE(server->deliver(user, "INBOX", carolToAnn(s)));

    account.id = "dove-" + user;
    account.email = user + "@example.com";
    account.displayName = "Ann";
    account.imap = {server->host(), int(server->imapsPort()), ConnectionSecurity::tls};
    account.smtp = {server->host(), 465, ConnectionSecurity::tls};
    account.username = user;

    // Made once for each test and not in startEngine, so that moves stored by one engine are still
    // there for the next.
    store = std::make_unique<MailStore>(freshDir(user) + "/mail.sqlite");
    startEngine();
  }

  // The engine goes first, so no new actor can be made and the number made is final. Only then
  // does waiting for the number ended to match it mean that all are done. Their end callback also
  // touches this fixture, which is a second reason to wait.
  void TearDown() override {
    if (engine) engine->stopSync(account.id);
    engine.reset();
    // An actor ends on its own lane, maybe still storing a body: the store
    // must outlive it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return actorsEnded.load() == actorsMade.load(); }, 120000));
  }

  // Also serves as the program's next start. A caller that already has an engine must stop and
  // reset it first, since the assignment destroys the old one only after the new one has been
  // built.
  void startEngine() {
    engine = std::make_unique<MailEngine>(clock, &services);
    engine->setStore(store.get());
    // A bus name that no connection was opened under gives a disconnected QDBusConnection, which
    // keeps the tests off the desktop's real bus.
    engine->setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine->setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine->setAccounts({account});
    auto host = std::make_shared<EngineSyncHost>(*engine, [this](const Account &) { return password; });
    AccountSync::Environment env;
    env.store = store.get();
    IMAPClientOptions imapOptions;
    // The connection uses TLS, so the client is given the test server's certificate authority to
    // check its certificate against.
    imapOptions.extraCaCertificates = server->caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    // Each start gets its own directory, such as ann1-bodies-1 and then ann1-bodies-2, because an
    // actor of the previous engine may still be storing a body.
    env.bodiesDirectory = freshDir(user + "-bodies-" + QString::number(++restarts));
    auto make = accountSyncFactory(host, env, [this](const QString &) { ++actorsEnded; });
    engine->setSyncFactory([this, make](const Account &a) {
      // Counted before the actor exists, so the number ended can't run ahead of the number made.
      ++actorsMade;
      return make(a);
    });
    engine->start();
  }
  int restarts = 0;
  // Atomic because actors end on their own lanes while the test's thread reads the numbers.
  std::atomic<int> actorsMade{0}, actorsEnded{0};

  // Reads the server past the engine. An unreadable server is recorded as a failure and yields an
  // empty view. That holds inside a polling wait too, where a later good read doesn't take the
  // failure back.
  QJsonObject peek() {
    const QJsonObject view = server->peekFolders(user, password, {"INBOX", "Archive", "Trash", "Projects"});
    EXPECT_FALSE(view.isEmpty()) << "imaplib could not read the server";
    return view;
  }
  // Sorted by text, so the three messages compare as one, three, two whatever order the server
  // lists them in. An absent folder gives an empty list.
  QStringList subjectsIn(const QJsonObject &view, const QString &folder) {
    QStringList out;
    for (const QJsonValue &v : view.value(folder).toArray()) out << v.toObject().value("subject").toString();
    out.sort();
    return out;
  }
  QStringList flagsOf(const QJsonObject &view, const QString &folder, const QString &subject) {
    for (const QJsonValue &v : view.value(folder).toArray())
      if (v.toObject().value("subject").toString() == subject) {
        QStringList f;
        // The server sets \Recent by itself, so it is dropped to let a test compare the exact
        // flags.
        for (const QJsonValue &x : v.toObject().value("flags").toArray())
          if (x.toString() != "\\Recent") f << x.toString();
        return f;
      }
    // Keeps an absent message apart from one that has no flags.
    return {"<missing>"};
  }
  // Waits, handling the engine's queued reports, until the server shows it.
  bool serverShows(const std::function<bool(const QJsonObject &)> &test) {
    // Up to 30 seconds of real time, in which the manual clock stands still: a held-back move
    // won't be released by waiting here.
    return QTest::qWaitFor([&] { return test(peek()); }, 30000);
  }
  MailMessage inboxRow(const QString &subject) {
    for (const MailMessage &m : engine->messages(Mailbox::allInboxes()))
      if (m.subject == subject) return m;
    // ASSERT can't be used in a function that returns a value, so the failure is recorded and the
    // test goes on with a blank message.
    ADD_FAILURE() << "no inbox row " << subject.toStdString();
    return {};
  }
  QStringList inbox() {
    QStringList out;
    for (const MailMessage &m : engine->messages(Mailbox::allInboxes())) out << m.subject;
    out.sort();
    return out;
  }
  void waitForFirstPass() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox().size() == 3; }, 30000)) << inbox().join(",").toStdString();
  }
};

}  // namespace

TEST_F(EngineOnDovecot, ArchiveUndoRedoAndTrashReachTheServer) {
  waitForFirstPass();

  engine->archive({inboxRow("one")});
  EXPECT_EQ(inbox(), (QStringList{"three", "two"})) << "hidden at once";
  // The store hides the row at once, while the server still lists all three until the clock passes
  // the hold-back.
  EXPECT_EQ(subjectsIn(peek(), "INBOX"), (QStringList{"one", "three", "two"})) << "held back";
  clock.advance(MailEngine::kHoldBackMs);
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return subjectsIn(v, "Archive") == QStringList{"one"}; }));
  // Gone from the source too, so the message was moved and not merely copied.
  EXPECT_EQ(subjectsIn(peek(), "INBOX"), (QStringList{"three", "two"}));

  // Undone in time: the server never hears of it.
  engine->archive({inboxRow("two")});
  engine->undo();
  EXPECT_EQ(inbox(), (QStringList{"three", "two"}));
  // Twice the hold-back on the clock, then some real time for a command to travel: that nothing
  // happens can't be polled for.
  clock.advance(MailEngine::kHoldBackMs * 2);
  QTest::qWait(300);
  EXPECT_EQ(subjectsIn(peek(), "INBOX"), (QStringList{"three", "two"}));

  // Redo makes the move again, with its own hold-back.
  engine->redo();
  EXPECT_EQ(inbox(), QStringList{"three"});
  clock.advance(MailEngine::kHoldBackMs);
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return subjectsIn(v, "Archive") == QStringList{"one", "two"}; }));

  engine->trash({inboxRow("three")});
  clock.advance(MailEngine::kHoldBackMs);
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return subjectsIn(v, "Trash") == QStringList{"three"}; }));
  EXPECT_TRUE(subjectsIn(peek(), "INBOX").isEmpty());
}

TEST_F(EngineOnDovecot, ReadStarAndMoveToAFolderReachTheServer) {
  waitForFirstPass();

  // Flag changes aren't held back, so the server shows them without any advance of the clock.
  engine->setSeen({inboxRow("one")}, true, true);
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return flagsOf(v, "INBOX", "one").contains("\\Seen"); }));
  // The server already has the flag, so this undo has to send the opposite change, unlike the undo
  // of a move still held back.
  engine->undo();
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return !flagsOf(v, "INBOX", "one").contains("\\Seen"); }));

  engine->setFlagged({inboxRow("two")}, true);
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return flagsOf(v, "INBOX", "two").contains("\\Flagged"); }));

  // Labels of an account that is not Gmail stay local: no flag, no keyword.
  engine->setLabel({inboxRow("two")}, "Work");
  EXPECT_EQ(inboxRow("two").labels, QStringList{"Work"});
  QTest::qWait(300);
  // Compares the whole flag list, so a keyword sent for the label would show up here.
  EXPECT_EQ(flagsOf(peek(), "INBOX", "two"), QStringList{"\\Flagged"});

  engine->move({inboxRow("three")}, std::nullopt, QString("Projects"), "Moved to Projects", "folder");
  // A move to a named folder is held back in the same way as archive and trash.
  clock.advance(MailEngine::kHoldBackMs);
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return subjectsIn(v, "Projects") == QStringList{"three"}; }));
}

// The clock isn't advanced in this test, so both moves are still held back when the flush begins,
// and the flush alone sends them.
TEST_F(EngineOnDovecot, QuitSendsHeldBackMovesFirst) {
  waitForFirstPass();
  engine->archive({inboxRow("one")});
  engine->trash({inboxRow("two")});
  QFuture<void> flushed = engine->flushPendingMoves();
  ASSERT_TRUE(QTest::qWaitFor([&] { return flushed.isFinished(); }, 30000));
  // One read is enough: the flush finishes after the moves have reached the server.
  const QJsonObject view = peek();
  EXPECT_EQ(subjectsIn(view, "Archive"), QStringList{"one"});
  EXPECT_EQ(subjectsIn(view, "Trash"), QStringList{"two"});
}

// A server that accepts the connection and never says a word: the quit must
// still end at its limit, and the move is sent at the next start.
TEST_F(EngineOnDovecot, SilentServerAtQuitSendsTheMoveAtNextStart) {
  waitForFirstPass();
  const MailMessage one = inboxRow("one");
  engine->stopSync(account.id);
  engine.reset();

  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // Accepted sockets are kept but neither read nor answered, so the client's TLS handshake can't
  // complete.
  QList<QTcpSocket *> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.hasPendingConnections()) held << silent.nextPendingConnection();
  });
  const ServerConfig real = account.imap;
  // Listening without a port picks a free one. Only the account's IMAP address changes, and peek
  // still reads the real server.
  account.imap = {"127.0.0.1", int(silent.serverPort()), ConnectionSecurity::tls};
  startEngine();
  engine->archive({one});
  QFuture<void> flushed = engine->flushPendingMoves();
  QTest::qWait(500);
  // Half a second of real time doesn't end the flush, because its limit runs on the manual clock.
  EXPECT_FALSE(flushed.isFinished());
  clock.advance(MailEngine::kFlushLimitMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return flushed.isFinished(); }, 5000));
  // The flush gave up without sending: all three messages are still in the server's inbox.
  EXPECT_EQ(subjectsIn(peek(), "INBOX"), (QStringList{"one", "three", "two"}));
  engine->stopSync(account.id);
  engine.reset();

  account.imap = real;
  startEngine();
  EXPECT_EQ(inbox(), (QStringList{"three", "two"})) << "still hidden: it is on its way";
  // No advance of the clock here: a move left over from the last run goes out without a new
  // hold-back.
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return subjectsIn(v, "Archive") == QStringList{"one"}; }));
  // The record is cleared after the server has taken the move, hence the wait. The -1 default
  // keeps a query without a result from passing as zero.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return store->queryInt64s("SELECT COUNT(*) FROM pending_moves").value(0, -1) == 0; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return engine->hidden().isEmpty(); }, 10000));
}
