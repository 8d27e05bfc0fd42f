// What the server finds at start-up: a broken account list or a database it
// cannot open must not stop it; it answers with what it has.
#include "support/mcp_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

namespace quirn {
namespace {

// Runs the server on `dataHome` with one tools/call per entry; returns the
// answer texts with their isError flags.
QList<QPair<QString, bool>> callServer(const QString &dataHome, const QList<QPair<QString, QJsonObject>> &calls) {
  QProcess server;
  // Setting a process environment replaces the inherited one completely, so it starts as a copy
  // and only the data folder changes.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dataHome);
  server.setProcessEnvironment(env);
  server.start(test::mcpServerPath(), {});
  EXPECT_TRUE(server.waitForStarted());
  // Ids run from 1 but are not read back: answers are matched to calls by position, which relies
  // on the server replying in order.
  int id = 0;
  for (const auto &[name, args] : calls)
    server.write(QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"},
                                           {"params", QJsonObject{{"name", name}, {"arguments", args}}}})
                     .toJson(QJsonDocument::Compact) +
                 '\n');
  // End of input is what makes the server finish, so this has to come before the wait.
  server.closeWriteChannel();
  EXPECT_TRUE(server.waitForFinished(30000));
  EXPECT_EQ(server.exitCode(), 0);
  QList<QPair<QString, bool>> out;
  for (const QByteArray &line : server.readAllStandardOutput().split('\n')) {
    // Skips the empty part that the split leaves after the final line feed.
    if (line.isEmpty()) continue;
    const QJsonObject result = QJsonDocument::fromJson(line).object()["result"].toObject();
    out.append({result["content"].toArray()[0].toObject()["text"].toString(), result["isError"].toBool()});
  }
  return out;
}

// Text that is not a JSON array comes out as an empty array.
QJsonArray array(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }

// Each case seeds its own folder, damages it before the server starts, and then makes the same
// three calls. The account list and the database fail separately: without accounts the mail is
// still listed, and without the database the accounts are.
TEST(Startup, DamagedFilesDoNotStopTheServer) {
  const struct {
    const char *what;
    // An ASSERT inside one of these leaves only the lambda, not the test around it.
    std::function<void(const QString &quirnFolder)> damage;
    qsizetype accounts;      // entries of list_accounts
    qsizetype recent;        // entries of list_recent
    // The address from the account list when that can be read, otherwise the bare account id
    // stored with the mail. nullptr means that no mail can be read, which also selects the check
    // on `read_message`.
    const char *recentAccount; // `account` of the newest conversation
  } cases[] = {
      {"intact", [](const QString &) {}, 2, 10, "Me@Work.example"},
      {"account list not JSON",
       [](const QString &q) {
         QFile f(q + "/accounts.json");
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write("{not json");
       },
       0, 10, "acc-work"},
      {"account lacking a required key",
       [](const QString &q) {
         QFile f(q + "/accounts.json");
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         // Valid JSON, but the one entry lacks required keys, so zero accounts are expected, the
         // same as for an unreadable file.
         f.write(R"([{"id":"acc-work","email":"me@work.example"}])");
       },
       0, 10, "acc-work"},
      {"account list missing", [](const QString &q) { ASSERT_TRUE(QFile::remove(q + "/accounts.json")); }, 0, 10,
       "acc-work"},
      {"database cannot be opened",
       [](const QString &q) {
         // The side files go too, so nothing of the old database remains. Removal results are
         // ignored because those files need not exist.
         for (const char *f : {"/mail.sqlite", "/mail.sqlite-wal", "/mail.sqlite-shm"}) QFile::remove(q + f);
         ASSERT_TRUE(QDir().mkpath(q + "/mail.sqlite")); // a folder where the file should be
       },
       2, 0, nullptr},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const test::SeededFolder folder = test::seedMailFolder(QString("startup-%1").arg(n++));
    c.damage(folder.dataHome + "/Quirn");
    const auto answers = callServer(folder.dataHome, {{"list_accounts", {}},
                                                      {"list_recent", {}},
                                                      {"read_message", {{"id", "acc-work|INBOX|102"}}}});
    // Must stop the test here, as the answers are indexed below.
    ASSERT_EQ(answers.size(), 3);
    EXPECT_FALSE(answers[0].second);
    EXPECT_EQ(array(answers[0].first).size(), c.accounts);
    // Listing is no error even without a database: it gives an empty list, whereas asking for one
    // message does report an error.
    EXPECT_FALSE(answers[1].second);
    const QJsonArray recent = array(answers[1].first);
    ASSERT_EQ(recent.size(), c.recent);
    if (c.recentAccount) {
      EXPECT_EQ(recent[0].toObject()["account"].toString(), c.recentAccount);
      EXPECT_FALSE(answers[2].second);
    } else {
      EXPECT_EQ(answers[2], (QPair<QString, bool>{"No message with that id.", true}));
    }
  }
}

} // namespace
} // namespace quirn
