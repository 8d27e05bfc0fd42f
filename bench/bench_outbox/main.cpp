// Outbox and MCP benchmarks beside the generated 100,000-message fixture:
// the per-second outbox pass with 1,000 items queued for later (none due, as
// on a normal second), and one pass over 100 queued MCP requests (mark read
// and label with the permission on, archive refused, and drafts), timed on
// the calling (GUI) thread. Reports p50 and p95 in milliseconds.
//
// The fixture is generated once into <build>/bench/fixtures and reused; the
// benchmark works on a copy.

#include "bench/store_fixture/fixture_gen.h"
#include "engine/engine_services.h"
#include "engine/mail_engine.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quirn;

namespace {

constexpr int kMessages = 100000;
constexpr int kAccounts = 4;
constexpr int kOutboxItems = 1000;
constexpr int kRequests = 100;

// Whether AI applications may change mail, as the settings would answer.
struct BenchServices : EngineServices {
  bool allowActions = false;
  bool mcpAllowActions() const override { return allowActions; }
};

struct World {
  BenchServices services;
  std::unique_ptr<MailStore> store;
  std::unique_ptr<MailEngine> engine;
  QList<Account> accounts;
  QStringList messageIDs;
};

World &world() {
  static std::unique_ptr<World> w;
  if (w) return *w;
  w = std::make_unique<World>();
  fixture::Options o;
  o.messages = kMessages;
  o.accounts = kAccounts;
  const QString db = fixture::cachedFixtureCopy(QString("engine-%1-%2").arg(kMessages).arg(kAccounts), "outbox-work", o);
  w->store = std::make_unique<MailStore>(db);
  w->accounts = fixture::makeAccounts(kAccounts);
  w->engine = std::make_unique<MailEngine>(SystemClock::shared(), &w->services);
  w->engine->setStore(w->store.get());
  w->engine->setAccounts(w->accounts);
  w->engine->setBadgeBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  w->engine->setSleepBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  w->engine->store();

  // 1,000 items, each with a message of some 20 kB, all due next week.
  const QByteArray raw = QByteArray("Subject: queued\r\n\r\n") + QByteArray(20'000, 'x');
  const QDateTime later = QDateTime::currentDateTimeUtc().addDays(7);
  MailStore::Transaction tx(*w->store);
  for (int i = 0; i < kOutboxItems; ++i) {
    OutboxItem item;
    item.id = QString("ITEM-%1").arg(i);
    item.account = w->accounts[i % kAccounts].id;
    item.raw = raw;
    item.recipients = {"someone@example.net"};
    item.sendAt = later.addSecs(i);
    item.status = "pending";
    item.subject = "queued";
    item.messageID = QString("<q%1@example.org>").arg(i);
    w->store->saveOutboxItem(item);
  }
  tx.commit();
  w->messageIDs = w->store->queryIDs("SELECT id FROM messages WHERE folder_role='inbox' LIMIT 200");
  return *w;
}

void percentiles(benchmark::State &state, std::vector<double> &ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void BM_OutboxPass(benchmark::State &state) {
  World &w = world();
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    w.engine->processOutbox();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  percentiles(state, ms);
}
BENCHMARK(BM_OutboxPass)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_ApplyMCPRequests(benchmark::State &state) {
  World &w = world();
  w.services.allowActions = true;
  std::vector<double> ms;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kRequests; ++i) {
      const QString id = w.messageIDs[(round * kRequests + i) % w.messageIDs.size()];
      switch (i % 4) {
        case 0: w.store->enqueueRequest("mark_read", {{"id", id}}); break;
        case 1: w.store->enqueueRequest("label", {{"id", id}, {"label", "Bench"}}); break;
        case 2: w.store->enqueueRequest("draft", {{"subject", "Hi"}, {"body", "Hello\nthere"}, {"reply_to_id", id}}); break;
        default: w.store->enqueueRequest("delete", {{"id", id}}); break;
      }
    }
    ++round;
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    w.engine->processMCPRequests();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  percentiles(state, ms);
  w.services.allowActions = false;
}
BENCHMARK(BM_ApplyMCPRequests)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
