// bench_mcp [--fixture DIR] [--messages N] [Google Benchmark flags]
//
// Starts quirn-mcp on a generated store (bench/make-store-fixture, 100,000
// messages unless told otherwise, or an existing fixture folder holding
// mail.sqlite) and measures tools/call round trips through the real stdio
// loop: median and p95 per tool, as counters. Prints the query plan of
// needs_reply first, and measures start-up to the first answer.

#include "mcp_server/mcp_tools.h"
#include "model/account.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quirn;

namespace {

QString g_dataHome;  // XDG_DATA_HOME whose Quirn folder holds the fixture
QString g_database;

QString serverPath() { return QStringLiteral(QUIRN_BINARY_DIR "/src/mcp_server/quirn-mcp"); }

// Everything but the data folder is inherited, so the child process runs as in the caller's shell
// while XDG_DATA_HOME points at the fixture.
QProcessEnvironment serverEnv() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", g_dataHome);
  return env;
}

// One running server; each call writes a line and blocks for its reply line.
class Server {
 public:
  Server() {
    process_.setProcessEnvironment(serverEnv());
    // The server's error output goes straight to the terminal, which leaves only its standard
    // output to be read as replies.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(serverPath(), {});
    process_.waitForStarted();
  }
  // Closing the write channel gives the server end of input, its cue to finish. The wait is
  // limited to 10 seconds.
  ~Server() {
    process_.closeWriteChannel();
    process_.waitForFinished(10000);
  }
  // Replies are not matched by id, so only one request may be outstanding. A long reply arrives in
  // pieces, hence the loop until a full line is buffered. The 30 seconds limit each wait for more
  // data, not the whole reply; a timeout or an ended process gives an empty array.
  QByteArray roundTrip(const QByteArray &line) {
    process_.write(line);
    process_.write("\n");
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(30000)) return {};
    return process_.readLine();
  }

 private:
  QProcess process_;
};

// Started on first use and then shared by the tool benchmarks, so they measure a server that is
// already running.
Server &server() {
  static Server s;
  return s;
}

// The compact form matters: the protocol here is one request per line, and indented JSON would be
// cut at its first line break.
QByteArray callLine(const QString &tool, const QJsonObject &args) {
  static int id = 0;
  return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                   {"id", ++id},
                                   {"method", "tools/call"},
                                   {"params", QJsonObject{{"name", tool}, {"arguments", args}}}})
      .toJson(QJsonDocument::Compact);
}

void reportPercentiles(benchmark::State &state, std::vector<double> &ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  // Picks the nearest rank without interpolating. For 30 samples the median is index 15 (0.5 * 29
  // + 0.5), and p95 is index 28 (28.05 cut down), the second slowest.
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = ms.back();
}

// The server is fetched and the request built before the loop, so neither is timed. Each iteration
// sends the same line again.
void toolCall(benchmark::State &state, const QString &tool, const QJsonObject &args) {
  Server &s = server();
  const QByteArray line = callLine(tool, args);
  std::vector<double> ms;
  qint64 bytes = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const QByteArray reply = s.roundTrip(line);
    const double elapsed = double(t.nsecsElapsed()) / 1e6;
    // The library wants seconds, while the samples for the percentiles stay in milliseconds.
    state.SetIterationTime(elapsed / 1000.0);
    ms.push_back(elapsed);
    bytes += reply.size();
    if (reply.isEmpty() || reply.contains("\"isError\": true")) {
      state.SkipWithError(("tool failed: " + reply.left(300)).constData());
      break;
    }
  }
  state.counters["reply_bytes"] = ms.empty() ? 0 : double(bytes) / double(ms.size());
  reportPercentiles(state, ms);
}

void startup(benchmark::State &state) {
  std::vector<double> ms;
  for (auto _ : state) {
    // The clock starts before the process exists and stops at the reply to ping, so it covers
    // launching, initialising and answering. Shutting the process down comes after the reading.
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessEnvironment(serverEnv());
    p.start(serverPath(), {});
    p.write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
    while (!p.canReadLine())
      if (!p.waitForReadyRead(30000)) break;
    const double elapsed = double(t.nsecsElapsed()) / 1e6;
    state.SetIterationTime(elapsed / 1000.0);
    ms.push_back(elapsed);
    p.closeWriteChannel();
    p.waitForFinished(10000);
  }
  reportPercentiles(state, ms);
}

// The statement must name its column v. No matching row gives an empty string.
QString firstText(MailStore &store, const QString &sql, const QList<MailStore::Value> &values = {}) {
  const QStringList v = store.queryColumn(sql, values, "v");
  return v.value(0);
}

// The plans of the statements the store's conversation query runs for
// needs_reply: the newest-first walk over the condition, then the grouping of
// the conversations found (shown here for one).
void printNeedsReplyPlan(MailStore &store, const QList<Account> &accounts) {
  MCPTools tools(store, accounts);
  // The condition takes the present time in seconds, so the milliseconds are divided by 1,000.
  const MCPTools::Condition c = tools.needsReplyCondition(
      double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  std::printf("needs_reply EXPLAIN QUERY PLAN (%lld own addresses bound):\n", qlonglong(c.values.size() - 1));
  const auto explain = [&](const char *step, const QString &sql, const QList<MailStore::Value> &values) {
    // SQLite only describes the statement here and does not run it. Column 3 of each plan row is
    // the readable detail text.
    store.queryRows("EXPLAIN QUERY PLAN " + sql, values, [&](const MailStore::Row &row) {
      std::printf("  %s: %s\n", step, qPrintable(row.stringAt(3).value_or(QString())));
    });
  };
  explain("walk", "SELECT thread_id FROM messages WHERE " + c.sql + " ORDER BY date DESC", c.values);
  // INDEXED BY makes SQLite refuse the statement if that index cannot be used, rather than choose
  // another. The thread's placeholder comes first in the text, so its value is put before those of
  // the condition; "t" need not exist, as only the plan is wanted.
  explain("group",
          "SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread FROM messages "
          "INDEXED BY idx_msg_thread\nWHERE thread_id IN (?) AND (" + c.sql +
              ") GROUP BY thread_id ORDER BY maxdate DESC LIMIT 20",
          QList<MailStore::Value>{QStringLiteral("t")} + c.values);
  std::fflush(stdout);
}

// Sets g_dataHome and g_database, which the servers and main depend on. Both lie inside tmp, so
// tmp has to outlive every use of them.
bool prepareFixture(const QString &given, int messages, QTemporaryDir &tmp) {
  QString folder = given;
  if (folder.isEmpty()) {
    folder = tmp.path() + "/fixture";
    const QString maker = QStringLiteral(QUIRN_SOURCE_DIR "/bench/make-store-fixture");
    std::printf("generating %d messages with %s ...\n", messages, qPrintable(maker));
    std::fflush(stdout);
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(maker, {"--messages", QString::number(messages), "--accounts", "3", "--out", folder});
    // No time limit, since generating a large store can take long.
    if (!make.waitForFinished(-1) || make.exitCode() != 0) {
      std::fprintf(stderr, "bench_mcp: make-store-fixture failed\n");
      return false;
    }
  }
  if (!QFile::exists(folder + "/mail.sqlite")) {
    std::fprintf(stderr, "bench_mcp: no mail.sqlite in %s\n", qPrintable(folder));
    return false;
  }
  g_dataHome = tmp.path() + "/data";
  QDir().mkpath(g_dataHome);
  // A link gives a generated and a given fixture the same path without copying. The target is made
  // absolute because a relative one would be resolved from the link's own folder. Anything written
  // through it lands in the original folder.
  QFile::link(QDir(folder).absolutePath(), g_dataHome + "/Quirn");
  g_database = g_dataHome + "/Quirn/mail.sqlite";
  return true;
}

} // namespace

int main(int argc, char **argv) {
  QString fixture;
  int messages = 100000;
  // Collects what is left for Google Benchmark, beginning with the program name that argument
  // parsers expect. A --fixture or --messages without a value after it also ends up here.
  std::vector<char *> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--fixture" && i + 1 < argc) fixture = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--messages" && i + 1 < argc) messages = std::atoi(argv[++i]);
    else rest.push_back(argv[i]);
  }
  int restCount = int(rest.size());
  // QCoreApplication keeps references to the count and the array, so both are declared before it
  // and must stay alive as long as it does.
  QCoreApplication app(restCount, rest.data());
  QTemporaryDir tmp;
  if (!prepareFixture(fixture, messages, tmp)) return 1;

  // An accounts file that cannot be loaded gives an empty list, and the run goes on without
  // accounts.
  QList<Account> accounts = AccountFile::loadFrom(g_dataHome + "/Quirn/accounts.json").value_or(QList<Account>{});
  QString word, threadID, messageID;
  {
    // The inner block closes this connection before any server is started on the same database.
    MailStore store(g_database);
    std::printf("fixture: %lld messages, %lld accounts\n",
                qlonglong(store.queryInt64s("SELECT COUNT(*) FROM messages").value(0)), qlonglong(accounts.size()));
    printNeedsReplyPlan(store, accounts);
    // A word of a recent subject, the largest conversation and a message in it.
    word = firstText(store, "SELECT subject AS v FROM messages ORDER BY date DESC LIMIT 1").section(' ', 0, 0);
    // The conversation with the most messages is the costliest case for read_thread.
    threadID = firstText(store, "SELECT thread_id AS v FROM messages GROUP BY thread_id ORDER BY COUNT(*) DESC LIMIT 1");
    messageID = firstText(store, "SELECT id AS v FROM messages WHERE thread_id=? LIMIT 1", {threadID});
    std::printf("search word \"%s\", thread %s (%lld messages)\n", qPrintable(word), qPrintable(threadID),
                qlonglong(store.queryInt64s("SELECT COUNT(*) FROM messages WHERE thread_id=?", {threadID}).value(0)));
    std::fflush(stdout);
  }

  const struct {
    const char *name;
    QString tool;
    QJsonObject args;
  } cases[] = {
      {"search_mail/word", "search_mail", {{"query", word}, {"limit", 20}}},
      {"search_mail/filter", "search_mail", {{"query", "is:unread"}, {"limit", 20}}},
      {"list_unread", "list_unread", {}},
      {"list_unread/all", "list_unread", {{"important_only", false}, {"limit", 100}}},
      {"list_recent", "list_recent", {}},
      {"list_recent/100", "list_recent", {{"limit", 100}}},
      {"needs_reply", "needs_reply", {}},
      {"read_thread", "read_thread", {{"id", threadID}}},
      {"read_message", "read_message", {{"id", messageID}}},
  };
  for (const auto &c : cases) {
    // The tool and its arguments are copied into the lambda, because the function runs later, from
    // RunSpecifiedBenchmarks. UseManualTime makes the library use the times toolCall reports.
    benchmark::RegisterBenchmark(c.name, [tool = c.tool, args = c.args](benchmark::State &state) {
      toolCall(state, tool, args);
    })->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
  }
  benchmark::RegisterBenchmark("startup_to_first_answer", startup)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
