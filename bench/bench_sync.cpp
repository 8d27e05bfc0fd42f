// Synchronisation against Dovecot on loopback: the first full pass of a
// 2,000-message inbox plus 500 messages in other folders, measured beside a
// bare imaplib client that issues the same UID SEARCH and UID FETCH commands
// (printed as a ratio; the bare client once over IMAPS like the client under
// test, once over plain IMAP), a steady pass with no changes, peak resident memory,
// push latency from APPEND to the stored row, and the first sync as the user
// meets it: the quirn-sync program on a fresh data folder against the bare
// client that also fetches as many newest whole messages as the pass cached.

#include "model/account.h"
#include "peers/dovecot_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace quirn;
using test::MailSpec;

std::unique_ptr<test::DovecotAccount> g_server;

double peakResidentMB() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

bool populate() {
  QList<MailSpec> mails;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 2000; ++i) {
    MailSpec m;
    m.from = QString("Sender %1 <sender%1@example.net>").arg(i % 200);
    m.subject = QString("Inbox message %1 about the quarterly plans").arg(i);
    m.date = now.addSecs(-qint64(i) * 3000);
    if (i % 4) m.flags = {"\\Seen"};
    if (i % 5 == 0) m.headers = {"List-Unsubscribe: <https://news.example/u>", "List-ID: <news.lists.example>"};
    m.body = QString("Body text of message %1\n").arg(i).repeated(20);
    mails << m;
  }
  for (const char *folder : {"Archive", "Sent"})
    for (int i = 0; i < 250; ++i) {
      MailSpec m;
      m.folder = folder;
      m.subject = QString("%1 message %2").arg(folder).arg(i);
      m.date = now.addSecs(-qint64(i) * 6000);
      mails << m;
    }
  return g_server->append(mails);
}

int g_imaplibFetched = 0;

// The bare client over IMAPS with the test CA, as the client under test
// connects, or over plain IMAP (no TLS handshake and no encryption to pay).
// Its own figure starts before the connection opens; `process`, when given,
// gets the whole process's time (the interpreter's start included).
double imaplibSeconds(bool tls, int bodies = 0, double *process = nullptr) {
  QStringList args = {test::sourceDir() + "/bench/sync_imaplib_pass.py"};
  if (tls) args << "--tls" << g_server->server().caFile();
  if (bodies > 0) args << "--bodies" << QString::number(bodies);
  args << QString::number(tls ? g_server->server().imapsPort() : g_server->server().imapPort()) << "alice"
       << "secret"
       << "INBOX:120:2000"
       << "Sent:60:400"
       << "Drafts:60:150"
       << "Archive:60:400"
       << "Junk:60:150"
       << "Trash:60:150";
  QProcess p;
  const auto t0 = std::chrono::steady_clock::now();
  p.start(test::kPython, args);
  p.waitForFinished(600000);
  if (process) *process = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
  if (out.size() != 2) {
    fprintf(stderr, "imaplib pass failed: %s\n", p.readAllStandardError().constData());
    return 0;
  }
  g_imaplibFetched = out[1].toInt();
  return out[0].toDouble();
}

// First passes over IMAPS (index 1, as accounts connect) and over plain IMAP
// (index 0), each compared with the bare client on the same transport.
std::vector<double> g_firstPasses[2];

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_FirstPass(benchmark::State &state) {
  const bool tls = state.range(0) != 0;
  const Account account = tls ? g_server->account() : g_server->plainAccount(g_server->server().imapPort());
  for (auto _ : state) {
    test::SyncRig rig(account, g_server->sessions());
    const auto t0 = std::chrono::steady_clock::now();
    rig.sync->syncAllFolders();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    g_firstPasses[tls].push_back(s);
    state.counters["messages"] = double(rig.count("SELECT COUNT(*) FROM messages"));
  }
  state.counters["peak_rss_MB"] = peakResidentMB();
}

// The ratio compares the median first pass with the median bare run, so one
// run slowed by the machine moves neither; the very first pass (which meets
// a server with cold caches) is never the median.
void BM_BareImaplibSameCommands(benchmark::State &state) {
  const bool tls = state.range(0) != 0;
  std::vector<double> runs;
  for (auto _ : state) {
    runs.push_back(imaplibSeconds(tls));
    state.SetIterationTime(runs.back());
  }
  const double bare = median(runs);
  const double ours = median(g_firstPasses[tls]);
  state.counters["first_pass_median_ms"] = ours * 1000;
  state.counters["bare_median_ms"] = bare * 1000;
  state.counters["first_pass_ratio"] = bare > 0 ? ours / bare : 0;
  state.counters["messages"] = g_imaplibFetched;
}

// One quirn-sync --once on a fresh data folder, timed as a whole process
// (start-up, store creation, discovery, rows, full text, the body download);
// the number of bodies it cached, or -1.
double wholeProgramSeconds(int *bodies) {
  const QString dir = test::freshDir("whole-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
  *bodies = -1;
  if (!AccountFile::saveTo(dir + "/accounts.json", {g_server->account()})) return 0;
  // QUIRN_SYNC_PROGRAM names another build of the program, for before and
  // after pairs in one run of the bench.
  const QString program = qEnvironmentVariableIsSet("QUIRN_SYNC_PROGRAM") ? qEnvironmentVariable("QUIRN_SYNC_PROGRAM")
                                                                        : test::binaryDir() + "/tools/quirn-sync";
  QProcess p;
  const auto t0 = std::chrono::steady_clock::now();
  p.start(program, {"--data-dir", dir, "--account", g_server->account().id, "--once",
                                                    "--password-stdin", "--ca-file", g_server->server().caFile()});
  if (!p.waitForStarted()) return 0;
  p.write("secret\n");
  p.closeWriteChannel();
  p.waitForFinished(600000);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (p.exitCode() != 0) {
    fprintf(stderr, "quirn-sync failed: %s\n", p.readAllStandardError().constData());
    return 0;
  }
  QProcess q;
  q.start("sqlite3", {dir + "/mail.sqlite", "SELECT COUNT(*) FROM messages WHERE body_loaded=1;"});
  q.waitForFinished(60000);
  *bodies = q.readAllStandardOutput().trimmed().toInt();
  return s;
}

// Interleaved runs, so that a slow spell of the machine or the server's
// caches weigh on both sides alike; medians of each.
// The ratio sets the program, timed as a process, against the bare client's
// own figure, which leaves out the interpreter's start; the bare client's
// whole process is printed beside it.
void BM_WholeProgramFirstSync(benchmark::State &state) {
  std::vector<double> ours, bare, bareProcess;
  int bodies = 0;
  for (auto _ : state) {
    ours.push_back(wholeProgramSeconds(&bodies));
    double process = 0;
    bare.push_back(imaplibSeconds(true, std::max(bodies, 0), &process));
    bareProcess.push_back(process);
    state.SetIterationTime(ours.back());
  }
  state.counters["program_median_ms"] = median(ours) * 1000;
  state.counters["bare_median_ms"] = median(bare) * 1000;
  state.counters["bare_process_median_ms"] = median(bareProcess) * 1000;
  state.counters["ratio"] = median(bare) > 0 ? median(ours) / median(bare) : 0;
  state.counters["bodies"] = bodies;
}

void BM_SteadyPass(benchmark::State &state) {
  test::SyncRig rig(g_server->account(), g_server->sessions());
  rig.sync->syncAllFolders();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rig.sync->syncAllFolders();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["peak_rss_MB"] = peakResidentMB();
}

void BM_PushLatency(benchmark::State &state) {
  test::SyncRig rig(g_server->account(), g_server->sessions());
  rig.sync->start();
  rig.host.waitUntil([&] { return !rig.host.states().isEmpty() && rig.host.states().last().kind == AccountSyncState::Kind::idle; }, 300);
  std::this_thread::sleep_for(std::chrono::seconds(10));  // the push connection starts after 8 s
  int n = 0;
  for (auto _ : state) {
    MailSpec m;
    m.subject = QString("Pushed %1").arg(++n);
    const QString subject = m.subject;
    const auto t0 = std::chrono::steady_clock::now();
    g_server->append({m});
    rig.host.waitUntil([&] { return rig.count("SELECT COUNT(*) FROM messages WHERE subject=?", {subject}) == 1; }, 60);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  rig.sync->stop();
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir root;
  qputenv("QUIRN_TEST_ROOT", root.path().toUtf8());
  qputenv("QUIRN_SOURCE_DIR", QUIRN_SOURCE_DIR);
  qputenv("QUIRN_BINARY_DIR", QUIRN_BINARY_DIR);
  qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
  g_server = std::make_unique<test::DovecotAccount>();
  if (!g_server->isRunning() || !populate()) {
    fprintf(stderr, "bench_sync: no Dovecot: %s\n", qPrintable(g_server->error()));
    return 1;
  }
  benchmark::RegisterBenchmark("first_pass_2000_inbox_500_other_imaps", BM_FirstPass)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("first_pass_2000_inbox_500_other_plain", BM_FirstPass)->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bare_imaplib_same_commands_imaps", BM_BareImaplibSameCommands)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bare_imaplib_same_commands_plain", BM_BareImaplibSameCommands)->Arg(0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("whole_program_first_sync_imaps", BM_WholeProgramFirstSync)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("steady_pass_no_changes", BM_SteadyPass)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("push_latency_append_to_row", BM_PushLatency)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_server.reset();
  return 0;
}
