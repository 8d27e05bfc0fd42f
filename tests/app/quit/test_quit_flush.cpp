// The application's own quit, through the quirn program: a move held back for
// undo reaches the server before the process ends (on SIGTERM); a server
// that accepts and never answers cannot hold the quit (--quit-after-ms), and
// the move it did not take is sent at the next start.
#include "model/account.h"
#include "peers/dovecot_server.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

bool waitFor(const std::function<bool()> &done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(200);
  }
  return done();
}

class QuitFlush : public ::testing::Test {
 protected:
  static inline DovecotServer *server = nullptr;
  static void SetUpTestSuite() { server = new DovecotServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  const QString password = "s3cret pass";
  QString user;
  QString home;
  Account account;

  void SetUp() override {
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    user = "quit" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(server->addUser(user, password));
    for (const char *box : {"Archive", "Trash"}) ASSERT_TRUE(server->createMailbox(user, box));
    for (const char *s : {"one", "two"}) ASSERT_TRUE(server->deliver(user, "INBOX", carolToAnn(s)));

    home = freshDir(user);
    for (const char *d : {"data/Quirn", "config/Quirn", "cache", "runtime"}) ASSERT_TRUE(QDir().mkpath(home + "/" + d));
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Requests of AI apps (the MCP server's queue) are how a move is asked
    // of the running application from outside.
    QFile conf(home + "/config/Quirn/Quirn.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nmcpAllowActions=true\n");
    conf.close();

    account.id = "quit-acct";
    account.email = user + "@example.com";
    account.displayName = "Ann";
    account.username = user;
    // Plain IMAP is accepted on loopback only.
    account.imap = {server->host(), int(server->imapPort()), ConnectionSecurity::none};
    account.smtp = {server->host(), int(freeLoopbackPort()), ConnectionSecurity::none};
    writeAccount(server->imapPort());
  }

  void TearDown() override {
    if (!HasFailure()) return;
    QFile log(data() + "/quirn.log");
    if (log.open(QIODevice::ReadOnly)) std::cerr << "quirn.log:\n" << log.readAll().right(6000).toStdString() << "\n";
  }

  QString data() const { return home + "/data/Quirn"; }
  QString logText() const {
    QFile log(data() + "/quirn.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }
  QString db() const { return data() + "/mail.sqlite"; }

  void writeAccount(quint16 imapPort) {
    Account a = account;
    a.imap.port = int(imapPort);
    ASSERT_TRUE(AccountFile::saveTo(data() + "/accounts.json", {a}));
  }

  // One statement through the sqlite3 program, as another process sees the
  // database while the application runs.
  QString sql(const QString &statement) const {
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", db(), statement});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  qint64 count(const QString &statement) const { return sql(statement).toLongLong(); }
  qint64 pendingMoves() const { return count("SELECT COUNT(*) FROM pending_moves"); }

  std::unique_ptr<QProcess> launch(const QStringList &extra = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QUIRN_BINARY, QStringList{"--account", account.id, "--password-stdin"} + extra);
    EXPECT_TRUE(p->waitForStarted(10000));
    p->write((password + "\n").toUtf8());
    // No event loop runs here: hand the line over before closing the pipe.
    EXPECT_TRUE(p->waitForBytesWritten(10000));
    p->closeWriteChannel();
    return p;
  }

  // Ends the run as the desktop does at log-out.
  void terminate(QProcess &p) {
    p.terminate();
    finished(p);
  }
  void finished(QProcess &p, int ms = 120000) {
    ASSERT_TRUE(p.waitForFinished(ms)) << "quirn did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
  }

  void waitForFirstPass() {
    ASSERT_TRUE(waitFor([&] { return count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'") == 2; }, 90000))
        << "the first pass never stored the inbox";
    ASSERT_TRUE(waitFor([&] { return count("SELECT COUNT(*) FROM folders WHERE role='archive'") == 1; }, 30000));
  }

  // Asks for the message to be archived, as the MCP server queues it.
  void requestArchive(const QString &subject) {
    const QString id = sql("SELECT id FROM messages WHERE folder='INBOX' AND subject='" + subject + "'");
    ASSERT_FALSE(id.isEmpty());
    QString payload = QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}}).toJson(QJsonDocument::Compact));
    sql("INSERT INTO mcp_requests(kind, payload, created) VALUES('archive', '" + payload.replace("'", "''") +
        "', strftime('%s','now'))");
    ASSERT_EQ(count("SELECT COUNT(*) FROM mcp_requests WHERE status='pending'"), 1);
  }

  // The application takes queued requests on its half-minute duty pass.
  void waitForHeldBackMove(QProcess &p) {
    ASSERT_TRUE(waitFor([&] { return pendingMoves() > 0 || p.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(p.state(), QProcess::Running) << "quirn ended before it took the request";
    ASSERT_EQ(pendingMoves(), 1);
  }

  QStringList subjectsIn(const QString &folder) const {
    const QJsonObject view = server->peekFolders(user, password, {"INBOX", "Archive"});
    QStringList out;
    for (const QJsonValue &v : view.value(folder).toArray()) out << v.toObject().value("subject").toString();
    out.sort();
    return out;
  }
};

TEST_F(QuitFlush, SigtermCommitsTheHeldBackMoveBeforeExit) {
  auto app = launch();
  waitForFirstPass();
  requestArchive("one");
  waitForHeldBackMove(*app);
  terminate(*app);

  EXPECT_EQ(subjectsIn("Archive"), QStringList{"one"});
  EXPECT_EQ(subjectsIn("INBOX"), QStringList{"two"});
  EXPECT_EQ(pendingMoves(), 0) << "a committed move was left for the next start";
  EXPECT_EQ(sql("SELECT status FROM mcp_requests"), "done");
  // The store closes only after the account's actor is gone.
  const QString log = logText();
  const qsizetype flushed = log.lastIndexOf("quirn: pending moves flushed");
  ASSERT_GE(flushed, 0);
  EXPECT_GT(log.indexOf("quirn: every account stopped", flushed), flushed);
}

// How the run ends while the server stays silent: on SIGTERM while the move
// is still held back (the flush itself meets the silence), or by the
// program's own timer long after the move went out and got stuck.
struct SilentQuit {
  const char *name;
  bool sigtermWhileHeld;
};

class QuitWithSilentServer : public QuitFlush, public ::testing::WithParamInterface<SilentQuit> {};

TEST_P(QuitWithSilentServer, QuitEndsAndTheMoveWaitsForTheNextStart) {
  {
    auto first = launch();
    waitForFirstPass();
    terminate(*first);
  }

  // A server that accepts connections and never says a word.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  writeAccount(silent.serverPort());
  requestArchive("one");
  {
    auto second = GetParam().sigtermWhileHeld ? launch() : launch({"--quit-after-ms", "45000"});
    waitForHeldBackMove(*second);
    if (GetParam().sigtermWhileHeld)
      terminate(*second);
    else
      finished(*second);
    // Whether the silent connection let the actor end in time or not, the
    // quit said which.
    const QString log = logText();
    EXPECT_TRUE(log.contains("quirn: every account stopped") || log.contains("still stopping; quitting anyway"));
  }
  EXPECT_EQ(pendingMoves(), 1) << "the move the server never took was forgotten";
  EXPECT_EQ(subjectsIn("INBOX"), (QStringList{"one", "two"}));

  writeAccount(server->imapPort());
  auto third = launch();
  EXPECT_TRUE(waitFor([&] { return subjectsIn("Archive") == QStringList{"one"}; }, 90000))
      << "the kept move never reached the server";
  EXPECT_EQ(subjectsIn("INBOX"), QStringList{"two"});
  EXPECT_TRUE(waitFor([&] { return pendingMoves() == 0; }, 30000));
  terminate(*third);
}

INSTANTIATE_TEST_SUITE_P(Quit, QuitWithSilentServer,
                         ::testing::Values(SilentQuit{"SigtermWhileHeld", true}, SilentQuit{"QuitAfterMs", false}),
                         [](const ::testing::TestParamInfo<SilentQuit> &info) { return std::string(info.param.name); });

}  // namespace
