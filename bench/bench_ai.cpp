// AI client benchmarks. Each prints its figures as counters:
//   BM_AskMailUpToRequest  candidates and prompt of a six-term question on
//                          100,000 messages (p50/p95 ms)
//   BM_CompleteOverhead    a request through AIClient against the same POST
//                          sent directly to the loopback provider (ms added),
//                          and resident memory grown over 1,000 requests
//   BM_PlanRequest         a plan request through a bash login shell to a
//                          stand-in tool (p50/p95 ms)
// Settings, keys and folders are the program's own temporary ones.

#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "ai/plan_tools.h"
#include "bench/store_fixture/fixture_gen.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace quirn;

namespace {

// Runs three benchmarks one after another in one process, on one thread. main makes a temporary
// folder, points the environment at it and publishes it through this pointer, which has to be set
// before a World is built. Each benchmark then fills a World with a store and a client, collects
// one time per iteration in milliseconds and reduces them to percentiles. Prefs::shared() and the
// environment outlive a benchmark, so each one that sends requests sets its own provider first.
QTemporaryDir *scratch;

// Runs the thread's event loop in 1 ms turns until the future finishes, so that work depending on
// this thread's events can progress; blocking here would stall it. The end is noticed when the
// current turn ends.
template <typename T> void await(const QFuture<T> &f) {
  while (!f.isFinished()) {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// Picks the nearest rank and does not interpolate: with 200 samples, p = 0.95 gives 0.95 * 199 +
// 0.5 = 189.55, so index 189 of the sorted values. The vector is taken by value, so sorting leaves
// the caller's order alone.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

long residentKB() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  // The second field counts resident pages; with 4096-byte pages each counts as 4 kB.
  return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The client is built on the other two and declared last, so it is destroyed first, while they
// still exist.
struct World {
  AccountStore accounts{scratch->path() + "/accounts.json"};
  std::unique_ptr<MailStore> store;
  std::unique_ptr<AIClient> client;
};

void BM_AskMailUpToRequest(benchmark::State &state) {
  fixture::Options o;
  o.messages = 100000;
  const QString db = fixture::cachedFixtureCopy("ai-100k", "ai-100k-work", o);
  if (db.isEmpty()) {
    state.SkipWithError("no fixture");
    return;
  }
  World w;
  w.store = std::make_unique<MailStore>(db);
  w.client = std::make_unique<AIClient>(Prefs::shared(), w.accounts, *w.store);
  const QStringList words = fixture::searchWords();
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    QStringList six;
    // Question 0 takes words 0 to 5, question 1 words 6 to 11, and so on, wrapping round at the
    // end of the list.
    for (int k = 0; k < 6; ++k) six << words[(i * 6 + k) % words.size()];
    ++i;
    const QString question = "What about " + six.join(' ') + "?";
    QElapsedTimer t;
    t.start();
    const QList<MailMessage> found = w.client->askMailCandidates(question);
    const AIPrompt prompt = AIClient::askMailPrompt(question, found);
    benchmark::DoNotOptimize(prompt.text.size());
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  state.counters["p50_ms"] = percentile(ms, 0.5);
  state.counters["p95_ms"] = percentile(ms, 0.95);
}
// The fixed count sets how many samples the percentiles rest on, instead of leaving it to the
// library.
BENCHMARK(BM_AskMailUpToRequest)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_CompleteOverhead(benchmark::State &state) {
  QProcess fake;
  fake.start("/usr/bin/python3", {QUIRN_SOURCE_DIR "/tests/peers/fake_ai_provider.py"});
  fake.waitForStarted();
  // Ends once a whole line has come, or when a wait fails or passes 30 s; the port is then empty
  // and the benchmark is skipped.
  while (!fake.canReadLine() && fake.waitForReadyRead(30000)) {
  }
  const QByteArray port = fake.readLine().split(' ').value(0).trimmed();
  if (port.isEmpty()) {
    state.SkipWithError("no fake provider");
    return;
  }
  const QString base = "http://127.0.0.1:" + QString::fromLatin1(port);
  Prefs::shared().setAiProvider(AIProvider::ollama);
  Prefs::shared().setAiModel({});
  Prefs::shared().setAiBaseURL(base);
  World w;
  w.store = std::make_unique<MailStore>(scratch->path() + "/empty.sqlite");
  w.client = std::make_unique<AIClient>(Prefs::shared(), w.accounts, *w.store);

  QNetworkAccessManager direct;
  // The client's own body for the same arguments, so both paths post the same content.
  const QByteArray body = QJsonDocument(w.client->httpRequest(AIProvider::ollama, "s", "t", 100).body).toJson(QJsonDocument::Compact);
  auto rawPost = [&] {
    QNetworkRequest r(QUrl(base + "/api/chat"));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = direct.post(r, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished would not signal again, and the loop would never quit.
    if (!reply->isFinished()) loop.exec();
    reply->readAll();
    delete reply;
  };
  for (int k = 0; k < 20; ++k) {  // warm both connections
    rawPost();
    await(w.client->complete("s", "t", 100));
  }
  std::vector<double> raw, client;
  // Both ways are timed in every iteration, so a change in the machine's load falls on both.
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    rawPost();
    raw.push_back(double(t.nsecsElapsed()) / 1e6);
    t.restart();
    await(w.client->complete("s", "t", 100));
    client.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  // Read after the warm-up and the timed loop, so that first-use allocations are not counted as
  // growth.
  const long before = residentKB();
  for (int k = 0; k < 1000; ++k) await(w.client->complete("s", "t", 100));
  const long after = residentKB();
  state.counters["direct_p50_ms"] = percentile(raw, 0.5);
  state.counters["client_p50_ms"] = percentile(client, 0.5);
  // A difference of two percentiles, not a percentile of differences: 1.9 ms against 1.4 ms gives
  // 0.5. Noise can make it negative.
  state.counters["added_p50_ms"] = percentile(client, 0.5) - percentile(raw, 0.5);
  state.counters["added_p95_ms"] = percentile(client, 0.95) - percentile(raw, 0.95);
  state.counters["rss_growth_1000_kB"] = double(after - before);
  fake.closeWriteChannel();
  fake.waitForFinished(5000);
}
BENCHMARK(BM_CompleteOverhead)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PlanRequest(benchmark::State &state) {
  const QString home = scratch->path() + "/home";
  QDir().mkpath(home + "/.local/bin");
  // QFile::copy does not overwrite, so an earlier copy has to go first.
  QFile::remove(home + "/.local/bin/claude");
  QFile::copy(QUIRN_SOURCE_DIR "/tests/ai/fake_plan_tool.sh", home + "/.local/bin/claude");
  QFile::setPermissions(home + "/.local/bin/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Set before the shell starts: a bash login shell reads the personal start-up files of HOME,
  // here the temporary one. It stays set for the rest of the process.
  qputenv("HOME", home.toUtf8());
  Prefs::shared().setAiProvider(AIProvider::claudePlan);
  World w;
  w.store = std::make_unique<MailStore>(scratch->path() + "/empty.sqlite");
  w.client = std::make_unique<AIClient>(Prefs::shared(), w.accounts, *w.store);
  w.client->planTools().setLoginShell("/bin/bash");
  // One untimed request keeps first-use costs out of the samples.
  await(w.client->complete("s", "t", 100));
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    await(w.client->complete("s", "t", 100));
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  state.counters["p50_ms"] = percentile(ms, 0.5);
  state.counters["p95_ms"] = percentile(ms, 0.95);
}
BENCHMARK(BM_PlanRequest)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir dir(QDir::tempPath() + "/quirn-bench-ai-XXXXXX");
  scratch = &dir;
  for (const char *sub : {"config", "data", "runtime"}) QDir().mkpath(dir.path() + "/" + sub);
  // A runtime directory must be open to its owner only.
  QFile::setPermissions(dir.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // These are set before the application object and any use of Prefs::shared(), so that nothing
  // looks up the user's real folders first.
  setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
  setenv("XDG_DATA_HOME", qPrintable(dir.path() + "/data"), 1);
  setenv("XDG_RUNTIME_DIR", qPrintable(dir.path() + "/runtime"), 1);
  setenv("QUIRN_KEYCHAIN_BACKEND", "memory", 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
