// Store benchmarks on generated fixtures of 10,000 and 100,000 messages, with
// every index the application's file has (the store's and the lists'):
// chunked upserts with their full-text rows (inbox and Sent mail), a flag
// refresh of known mail that changes nothing, full-text search (p95), a page
// of conversations, one conversation, and the process's peak memory. The
// query plan of each list query is printed once.
//
// Fixtures are generated once into <build>/bench/fixtures and reused.

#include "bench/store_fixture/fixture_gen.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace quirn;

namespace {

struct Loaded {
  fixture::Result fx;
  std::unique_ptr<MailStore> store;
  QStringList queries;
};

// Generated once per size; the copy that benchmarks write into is separate.
Loaded &fixtureOf(int messages) {
  static std::map<int, std::unique_ptr<Loaded>> cache;
  auto &slot = cache[messages];
  if (slot) return *slot;
  slot = std::make_unique<Loaded>();
  const QString dir = fixture::benchFixtureRoot() + QString("/store-%1").arg(messages);
  const QString marker = dir + "/complete-v4";
  if (QFile::exists(marker)) {
    slot->fx.ok = true;
    slot->fx.databasePath = dir + "/mail.sqlite";
    slot->store = std::make_unique<MailStore>(slot->fx.databasePath);
    slot->fx.threadIDs = slot->store->queryColumn("SELECT DISTINCT thread_id AS t FROM messages", {}, "t");
    slot->fx.senderNames = slot->store->queryColumn(
        "SELECT DISTINCT from_name AS n FROM messages WHERE is_bulk=0 AND folder_role='inbox' LIMIT 200", {}, "n");
    slot->fx.subjectWords = fixture::searchWords();
  } else {
    QDir(dir).removeRecursively();
    fixture::Options o;
    o.messages = messages;
    o.accounts = 3;
    slot->fx = fixture::generate(dir, o);
    if (!slot->fx.ok) std::fprintf(stderr, "fixture generation failed in %s\n", qPrintable(dir));
    std::fprintf(stderr, "fixture of %d messages generated in %.1f s (%.0f messages/s)\n", messages,
                 slot->fx.seconds, messages / std::max(slot->fx.seconds, 1e-9));
    QFile m(marker);
    if (slot->fx.ok && m.open(QIODevice::WriteOnly)) m.write("ok\n");
    slot->store = std::make_unique<MailStore>(slot->fx.databasePath);
  }
  // The schema the application runs with: the store's own indexes and those
  // of its lists, which the application adds to the same file. With
  // QUIRN_BENCH_INDEXES_AS_IS the file keeps the indexes it has, so that
  // other sets of indexes can be timed against the same rows.
  if (qEnvironmentVariableIsEmpty("QUIRN_BENCH_INDEXES_AS_IS")) MailStore::makeListIndexes(slot->fx.databasePath);
  // Two prefix words plus from:, as a person types them.
  const QStringList words = slot->fx.subjectWords;
  const QStringList names = slot->fx.senderNames;
  for (int i = 0; i < 200; ++i) {
    const QString w1 = words.at((i * 7) % words.size()).left(5);
    const QString w2 = words.at((i * 13 + 5) % words.size()).left(4);
    const QString from = names.at((i * 17) % names.size()).section(' ', 0, 0).toLower();
    slot->queries << QString("%1 %2 from:%3").arg(w1, w2, from);
  }
  return *slot;
}

void printPlans(MailStore &store, const QString &threadID) {
  static bool printed = false;
  if (printed) return;
  printed = true;
  struct Q {
    const char *name;
    QString sql;
    QList<MailStore::Value> values;
  };
  const auto search = MailStore::searchSQL("quar plan from:anna", 50, 1.7e9);
  const QList<Q> list = {
      {"threads: grouping over all matching rows (as first written)",
       "SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread FROM messages\nWHERE "
       "folder_role='inbox' GROUP BY thread_id ORDER BY maxdate DESC LIMIT 100",
       {}},
      {"threads: walk of the page's conversations",
       "SELECT thread_id FROM messages WHERE folder_role='inbox' ORDER BY date DESC", {}},
      {"threads: grouping of the page's conversations",
       "SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread FROM messages INDEXED BY "
       "idx_msg_thread\nWHERE thread_id IN (?,?,?) AND (folder_role='inbox') GROUP BY thread_id ORDER BY maxdate DESC "
       "LIMIT 100",
       {threadID, threadID, threadID}},
      {"thread", "SELECT * FROM messages WHERE thread_id=? ORDER BY date ASC", {threadID}},
      {"messages (sent)", "SELECT * FROM messages WHERE folder_role='sent' ORDER BY date DESC LIMIT 100", {}},
      {"messages (folder)", "SELECT * FROM messages WHERE account=? AND folder=? ORDER BY date DESC LIMIT 100",
       {"acc1", "INBOX"}},
      {"search", search->sql, search->values},
      {"search without words",
       MailStore::searchSQL("from:anna is:unread", 50, 1.7e9)->sql,
       MailStore::searchSQL("from:anna is:unread", 50, 1.7e9)->values},
  };
  std::fprintf(stderr, "\nEXPLAIN QUERY PLAN of the list queries:\n");
  for (const Q &q : list) {
    std::fprintf(stderr, "-- %s\n", q.name);
    store.queryRows("EXPLAIN QUERY PLAN " + q.sql, q.values, [](const MailStore::Row &r) {
      std::fprintf(stderr, "   %s\n", qPrintable(r.string("detail").value_or("?")));
    });
  }
  std::fprintf(stderr, "\n");
}

void reportMemory(benchmark::State &state) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
}

// Dated before every fixture message, or (newest) after all of them, as
// synchronisation stores mail that has just arrived; unread inbox mail, or
// (sent) read mail of the Sent folder.
MailMessage newMessage(qint64 uid, int i, bool newest = false, bool sent = false) {
  MailMessage m;
  m.account = "bench";
  m.folder = sent ? "Sent" : "INBOX";
  m.uid = uid;
  m.id = "bench|" + m.folder + "|" + QString::number(uid);
  m.messageID = QString("<b%1@bench.example>").arg(uid);
  m.threadID = m.messageID;
  m.subject = QString("Benchmark message %1 about the quarterly planning meeting").arg(uid);
  const Address person{QString("Sender %1").arg(i % 50), QString("sender%1@bench.example").arg(i % 50)};
  const Address me{QString("Me"), "me@bench.example"};
  m.from = sent ? me : person;
  m.to = {sent ? person : me};
  m.date = fromUnixSeconds((newest ? 1.9e9 : 1.7e9) + double(uid));
  m.snippet = "A short preview of the body text, as synchronisation stores it before the body loads.";
  m.folderRole = sent ? FolderRole::sent : FolderRole::inbox;
  m.seen = sent;
  m.size = 4096;
  return m;
}

// A copy of the fixture of `size` messages for a benchmark to write into.
QString workingCopy(Loaded &f, int size) {
  const QString work = fixture::benchFixtureRoot() + QString("/upsert-%1.sqlite").arg(size);
  for (const char *s : {"", "-wal", "-shm"}) QFile::remove(work + s);
  {
    f.store->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  QFile::copy(f.fx.databasePath, work);
  {
    // Flush the copy now: otherwise the first checkpoint's fdatasync pays for
    // writing the whole copied file.
    QFile c(work);
    if (c.open(QIODevice::ReadWrite)) ::fsync(c.handle());
  }
  return work;
}

// Synced messages stored in 150-message chunks, each one transaction with its
// full-text rows; items/s is messages per second. Arguments: the fixture's
// size, mail newer than every stored message (1) or older (0), Sent mail (1)
// or unread inbox mail (0), and whether the store notes the conversations it
// writes for kept list pages, as in the application once a list was read (1),
// or not, as in the sync tool (0).
void BM_UpsertChunks(benchmark::State &state) {
  const int size = int(state.range(0));
  const bool newest = state.range(1) != 0;
  const bool sent = state.range(2) != 0;
  Loaded &f = fixtureOf(size);
  MailStore store(workingCopy(f, size));
  if (!qEnvironmentVariableIsEmpty("QUIRN_BENCH_PRAGMA")) store.exec(qEnvironmentVariable("QUIRN_BENCH_PRAGMA"));
  if (state.range(3) != 0) store.touchedThreads().mark();
  static qint64 uid = 0;
  qint64 stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<MailMessage> chunk;
    for (int i = 0; i < 150; ++i) chunk << newMessage(++uid, i, newest, sent);
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.upsertMessages(chunk));
    stored += 150;
  }
  state.SetItemsProcessed(stored);
  reportMemory(state);
}

// A pass's flag refresh of known inbox messages whose flags did not change,
// in the sync's chunks of 150, one transaction each; items/s is messages.
void BM_UnchangedFlagRefresh(benchmark::State &state) {
  const int size = int(state.range(0));
  Loaded &f = fixtureOf(size);
  MailStore store(workingCopy(f, size));
  struct Flags {
    QString id;
    bool seen, flagged, answered;
  };
  const QList<Flags> known = store.query<Flags>(
      "SELECT id, seen, flagged, answered FROM messages WHERE folder_role='inbox' ORDER BY date DESC LIMIT 3000", {},
      [](const MailStore::Row &r) {
        return std::optional(Flags{r.stringAt(0).value_or(QString()), r.int64At(1) != 0, r.int64At(2) != 0,
                                   r.int64At(3) != 0});
      });
  if (known.size() < 150) {
    state.SkipWithError("too few inbox rows");
    return;
  }
  qsizetype next = 0;
  qint64 refreshed = 0;
  for (auto _ : state) {
    MailStore::Transaction t(store);
    for (int i = 0; i < 150; ++i, ++next) {
      const Flags &k = known.at(next % known.size());
      store.setServerFlags(k.id, k.seen, k.flagged, k.answered);
    }
    t.commit();
    refreshed += 150;
  }
  state.SetItemsProcessed(refreshed);
}

void BM_Search(benchmark::State &state) {
  Loaded &f = fixtureOf(int(state.range(0)));
  std::vector<double> ms;
  int i = 0;
  size_t hits = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const auto r = f.store->search(f.queries.at(i++ % f.queries.size()), 50);
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    hits += size_t(r.size());
    benchmark::DoNotOptimize(r);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  state.counters["hits_per_query"] = double(hits) / double(ms.size());
  reportMemory(state);
}

void BM_ThreadsPage(benchmark::State &state) {
  Loaded &f = fixtureOf(int(state.range(0)));
  printPlans(*f.store, f.fx.threadIDs.value(0));
  for (auto _ : state) {
    const auto page = f.store->threads("folder_role='inbox'", {}, 100);
    benchmark::DoNotOptimize(page);
    if (page.size() != 100) state.SkipWithError("short page");
  }
  reportMemory(state);
}

void BM_Thread(benchmark::State &state) {
  Loaded &f = fixtureOf(int(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    const auto t = f.store->thread(f.fx.threadIDs.at((i++ * 7919) % f.fx.threadIDs.size()));
    benchmark::DoNotOptimize(t);
  }
  reportMemory(state);
}

}  // namespace

BENCHMARK(BM_UpsertChunks)
    ->Args({10000, 0, 0, 0})
    ->Args({100000, 0, 0, 0})
    ->Args({100000, 1, 0, 0})
    ->Args({100000, 0, 1, 0})
    ->Args({100000, 0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(BM_UnchangedFlagRefresh)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Search)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadsPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
