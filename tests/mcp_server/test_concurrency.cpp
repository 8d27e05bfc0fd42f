// Several servers queue requests while another process (as the syncing
// application does) holds the database's write lock: every request waits
// within the busy time-out, none is lost and each answer names its own row.
#include "store/mail_store.h"

#include "support/mcp_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <memory>

namespace quirn {
namespace {

// Three servers with ten calls each make the 30 drafts counted at the end.
constexpr int kServers = 3;
constexpr int kCallsEach = 10;

// With isolation_level=None the Python module opens no transactions by itself, so BEGIN IMMEDIATE
// and COMMIT mark exactly how long the lock is held. IMMEDIATE takes the write lock at once rather
// than at the first write. The flush is needed because output to a pipe is buffered, and the test
// waits for the word "locked".
const char *kWriter = R"py(
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
db.execute("BEGIN IMMEDIATE")
db.execute("INSERT INTO mcp_requests(kind, payload, created) VALUES('writer', '{}', 0)")
print("locked", flush=True)
time.sleep(1.0)
db.execute("COMMIT")
print("committed", flush=True)
)py";

// The order of the steps carries the test: create the database, let the writer take the lock,
// start the servers, and read their answers only after the writer has committed.
TEST(Concurrency, ThreeServersWhileAWriterHoldsTheLock) {
  const QString dataHome = test::freshDir("concurrency");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dataHome);
  const QString database = dataHome + "/Quirn/mail.sqlite";
  {
    // Create the database as either program would, before the writer opens it.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(test::mcpServerPath(), {});
    ASSERT_TRUE(first.waitForStarted());
    // The end of its input is what makes the server exit; without this the wait below would run
    // into its time-out.
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(30000));
  }

  QProcess writer;
  writer.start(test::kPython, {"-c", kWriter, database});
  // No server may start before the lock is held, or its inserts could finish without meeting the
  // writer.
  ASSERT_TRUE(writer.waitForReadyRead(30000));
  ASSERT_EQ(writer.readLine().trimmed(), "locked");

  std::vector<std::unique_ptr<QProcess>> servers;
  for (int s = 0; s < kServers; ++s) {
    auto server = std::make_unique<QProcess>();
    server->setProcessEnvironment(env);
    server->start(test::mcpServerPath(), {});
    ASSERT_TRUE(server->waitForStarted());
    QByteArray input;
    for (int i = 0; i < kCallsEach; ++i) {
      const QJsonObject request{
          {"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
          {"params", QJsonObject{{"name", "draft_email"},
                                 {"arguments", QJsonObject{{"body", QString("server %1 call %2").arg(s).arg(i)}}}}}};
      // Requests are separated by line breaks, so the JSON has to be compact; the indented form
      // would split one request over several lines.
      input += QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    }
    server->write(input);
    // The channel closes once the pending requests are written, so the server reads all ten and
    // then meets the end of its input.
    server->closeWriteChannel();
    servers.push_back(std::move(server));
  }

  ASSERT_TRUE(writer.waitForFinished(30000));
  EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().constData();

  MailStore store(database);
  for (int s = 0; s < kServers; ++s) {
    SCOPED_TRACE(s);
    QProcess &server = *servers[size_t(s)];
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitCode(), 0);
    const QList<QByteArray> lines = server.readAllStandardOutput().trimmed().split('\n');
    // One answer line per request, in request order; the index below serves as both line number
    // and request id.
    ASSERT_EQ(lines.size(), kCallsEach);
    for (int i = 0; i < kCallsEach; ++i) {
      const QJsonObject reply = QJsonDocument::fromJson(lines[i]).object();
      EXPECT_EQ(reply["id"].toInt(), i);
      const QJsonObject result = reply["result"].toObject();
      EXPECT_FALSE(result["isError"].toBool());
      const QString text = result["content"].toArray()[0].toObject()["text"].toString();
      const QRegularExpressionMatch m = QRegularExpression(R"(^Draft queued \(#(\d+)\))").match(text);
      ASSERT_TRUE(m.hasMatch()) << text.toStdString();
      // The numbered row is this call's own request.
      const QStringList payload = store.queryColumn("SELECT payload FROM mcp_requests WHERE id=?",
                                                    {m.captured(1).toLongLong()}, "payload");
      ASSERT_EQ(payload.size(), 1);
      EXPECT_EQ(QJsonDocument::fromJson(payload[0].toUtf8()).object()["body"].toString(),
                QString("server %1 call %2").arg(s).arg(i));
    }
  }
  // The loop above proves that each answer has its row, but not that there are no extra ones. The
  // totals do: 30 drafts show that no call was queued twice, and the writer's single row that its
  // transaction survived.
  EXPECT_EQ(store.queryInt64s("SELECT COUNT(*) FROM mcp_requests WHERE kind='draft'").value(0), kServers * kCallsEach);
  EXPECT_EQ(store.queryInt64s("SELECT COUNT(*) FROM mcp_requests WHERE kind='writer'").value(0), 1);
}

} // namespace
} // namespace quirn
