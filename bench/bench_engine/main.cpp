// Engine benchmarks on the generated 100,000-message, 4-account fixture: the
// message list of all inboxes (p95), every sidebar count and all counts of one
// revision, needs-reply and waiting-on, the lists with 10,000 and 50,000
// hidden ids, and a tick with an empty outbox. The query plan of every list
// query and unread count is printed once, so a full scan of `messages` shows.
//
// The fixture is generated once into <build>/bench/fixtures and reused; the
// benchmark works on a copy, since held-back moves write to the database.

#include "bench/store_fixture/fixture_gen.h"
#include "engine/mail_engine.h"
#include "store/mailbox_queries.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quirn;

namespace {

// Both numbers are part of the cached fixture's name (engine-100000-4), so changing one leads to
// another fixture instead of reusing this one.
constexpr int kMessages = 100000;
constexpr int kAccounts = 4;

// The order of the members matters: they are destroyed in reverse, so the engine, which is given a
// plain pointer to the store, goes before the store does.
struct World {
  std::unique_ptr<MailStore> store;
  std::unique_ptr<MailEngine> engine;
  QList<Account> accounts;
};

// Built by the first benchmark that asks, ahead of its timed loop, and then shared by all of them.
// Whatever a benchmark changes in the store or the engine is therefore seen by the next one,
// unless it is undone.
World &world() {
  static std::unique_ptr<World> w;
  if (w) return *w;
  w = std::make_unique<World>();
  fixture::Options o;
  o.messages = kMessages;
  o.accounts = kAccounts;
  const QString db = fixture::cachedFixtureCopy(QString("engine-%1-%2").arg(kMessages).arg(kAccounts), "engine-work", o);
  w->store = std::make_unique<MailStore>(db);
  // As a previous run of the application left the file: with its list
  // indexes, made before anything is timed.
  MailStore::makeListIndexes(db);
  // The accounts are read from the file beside the database; if that yields nothing, the generator
  // makes the same number of them.
  w->accounts = AccountFile::loadFrom(QFileInfo(db).path() + "/accounts.json").value_or(fixture::makeAccounts(kAccounts));
  w->engine = std::make_unique<MailEngine>();
  w->engine->setStore(w->store.get());
  w->engine->setAccounts(w->accounts);
  // No connection is registered under this name, so Qt hands back a disconnected one and the
  // benchmark reaches neither the desktop's badge nor its sleep signals.
  w->engine->setBadgeBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  w->engine->setSleepBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  w->engine->store();
  return *w;
}

// The position in this list is what BM_SidebarCount takes as its argument, so a box inserted in
// the middle changes which box a run number stands for. The account inboxes come last, as their
// number depends on the fixture.
QList<Mailbox> sidebarBoxes(World &w) {
  QList<Mailbox> boxes = {Mailbox::allInboxes(), Mailbox::important(), Mailbox::other(), Mailbox::flagged(),
                          Mailbox::snoozed(), Mailbox::newsletters(), Mailbox::scheduled(), Mailbox::label("Work")};
  for (MailTab t : categoryTabs()) boxes << Mailbox::tab(t);
  for (FolderRole r : {FolderRole::sent, FolderRole::drafts, FolderRole::archive, FolderRole::trash, FolderRole::spam})
    boxes << Mailbox::role(r);
  for (const Account &a : w.accounts) boxes << Mailbox::accountInbox(a.id);
  return boxes;
}

// The flag keeps the plans to one printing even if the library enters the calling benchmark again,
// as it does for repetitions. They go to stderr, apart from the result table on stdout.
void printPlans(World &w) {
  static bool printed = false;
  if (printed) return;
  printed = true;
  const QList<Mailbox> boxes = {Mailbox::allInboxes(), Mailbox::important(), Mailbox::other(),
                                Mailbox::tab(MailTab::promotions), Mailbox::needsReply(), Mailbox::waitingOn(),
                                Mailbox::flagged(), Mailbox::snoozed(), Mailbox::role(FolderRole::archive),
                                Mailbox::role(FolderRole::sent), Mailbox::newsletters(), Mailbox::attachments(),
                                Mailbox::receipts(), Mailbox::label("Work"), Mailbox::accountInbox(w.accounts[0].id)};
  std::fprintf(stderr, "\nEXPLAIN QUERY PLAN of the engine's list queries:\n");
  const MailboxQueryContext ctx = w.engine->queryContext();
  for (const Mailbox &m : boxes) {
    const auto f = MailboxQueries::listFilter(m, std::nullopt, ctx);
    // A mailbox without a list filter has no query to explain.
    if (!f) continue;
    std::fprintf(stderr, "%s:\n", qPrintable(m.title()));
    auto plan = [&](const QString &sql, const QList<MailStore::Value> &values) {
      w.store->queryRows("EXPLAIN QUERY PLAN " + sql, values, [](const MailStore::Row &r) {
        // Column 3, counted from 0, is the readable detail text of SQLite's plan rows; the ones
        // before it are numbers that link the steps.
        std::fprintf(stderr, "    %s\n", qPrintable(r.stringAt(3).value_or(QString())));
      });
    };
    // Two shapes of list: a mailbox of single messages is one query, newest first, while the
    // others take two statements, a scan for the page and then the grouping, and each gets its own
    // plan.
    if (MailboxQueries::listsMessages(m)) {
      plan("SELECT * FROM messages WHERE " + f->sql + " ORDER BY date DESC LIMIT 400", f->values);
      continue;
    }
    plan(MailboxQueries::pageScanSQL(*f, 1600), f->values);
    std::fprintf(stderr, "  then\n");
    // The grouping statement takes one value more than the filter, bound ahead of the filter's
    // own. An empty JSON array is enough here, since EXPLAIN QUERY PLAN does not run the
    // statement.
    plan(MailboxQueries::pageGroupSQL(*f, 400), QList<MailStore::Value>{QString("[]")} + f->values);
  }
  std::fprintf(stderr, "\nEXPLAIN QUERY PLAN of the unread counts:\n");
  for (const Mailbox &m : sidebarBoxes(w)) {
    const auto c = MailboxQueries::countStatement(m, true, std::nullopt, ctx);
    if (!c) continue;
    std::fprintf(stderr, "%s:\n", qPrintable(m.title()));
    w.store->queryRows("EXPLAIN QUERY PLAN " + c->sql, c->values, [](const MailStore::Row &r) {
      std::fprintf(stderr, "    %s\n", qPrintable(r.stringAt(3).value_or(QString())));
    });
  }
}

// Sorts the samples in place and picks by index, without interpolation: of 200 samples p50 is
// ms[100] and p95 is ms[190]; of 5, p95 is ms[4], the slowest. At least one sample is needed.
void percentiles(benchmark::State &state, std::vector<double> &ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

// Takes its own time for each pass, because percentiles need the single samples and the library
// keeps only the total of a run.
template <class F>
void timed(benchmark::State &state, F &&f) {
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  percentiles(state, ms);
}

void BM_AllInboxes400(benchmark::State &state) {
  World &w = world();
  printPlans(w);
  timed(state, [&] {
    const auto rows = w.engine->messages(Mailbox::allInboxes(), std::nullopt, 400);
    benchmark::DoNotOptimize(rows);
  });
}

void BM_SidebarCount(benchmark::State &state) {
  World &w = world();
  const QList<Mailbox> boxes = sidebarBoxes(w);
  // A number past the end of the list wraps around to its start instead of failing, so a short
  // list has some boxes measured twice.
  const Mailbox box = boxes.at(int(state.range(0)) % boxes.size());
  state.SetLabel(box.title().toStdString());
  timed(state, [&] { benchmark::DoNotOptimize(w.engine->count(box, true)); });
}

void BM_AllCountsOfARevision(benchmark::State &state) {
  World &w = world();
  const QList<Mailbox> boxes = sidebarBoxes(w);
  // One sample is the whole round of counts, so the percentiles are those of a full sidebar
  // refresh and not of a single count.
  timed(state, [&] {
    for (const Mailbox &b : boxes) benchmark::DoNotOptimize(w.engine->count(b, true));
  });
}

void BM_NeedsReply(benchmark::State &state) {
  World &w = world();
  timed(state, [&] { benchmark::DoNotOptimize(w.engine->messages(Mailbox::needsReply(), std::nullopt, 200)); });
}

void BM_WaitingOn(benchmark::State &state) {
  World &w = world();
  timed(state, [&] { benchmark::DoNotOptimize(w.engine->messages(Mailbox::waitingOn(), std::nullopt, 200)); });
}

void BM_HiddenFilter(benchmark::State &state) {
  World &w = world();
  const int wanted = int(state.range(0));
  // Held back as moves do it: whole conversations of inbox rows.
  const QList<MailMessage> rows = w.store->messages("folder_role IN ('inbox','archive','sent')", {}, wanted);
  // The move happens once, before the timing; the loop then measures only the reading of a list
  // and a count with those ids hidden.
  w.engine->move(rows, FolderRole::archive, std::nullopt, "Archived", "archivebox");
  // The number of ids really hidden is reported, as it can differ from the number of rows asked
  // for.
  state.counters["hidden_ids"] = double(w.engine->hidden().size());
  timed(state, [&] {
    benchmark::DoNotOptimize(w.engine->messages(Mailbox::allInboxes(), std::nullopt, 400));
    benchmark::DoNotOptimize(w.engine->count(Mailbox::allInboxes(), true));
  });
  // Undoes the moves so that the next benchmark starts with nothing held back. The loop walks the
  // separate list that keys() returns, so an undo may change the pending container meanwhile.
  for (const QUuid &id : w.engine->pending().keys()) w.engine->undoPendingMove(id);
}

// "Archive" of a whole page of 2000 conversations and its undo: the local
// half of the action (expansion, hiding, the journal row), as the user waits.
void BM_ArchiveAndUndo2000(benchmark::State &state) {
  World &w = world();
  // Fetched once, outside the timing: the undo in each pass brings the conversations back, so the
  // next pass archives the same rows.
  const QList<MailMessage> rows = w.engine->messages(Mailbox::allInboxes(), std::nullopt, 2000);
  timed(state, [&] {
    w.engine->archive(rows);
    w.engine->undo();
  });
  state.counters["rows"] = double(rows.size());
}

void BM_TickEmptyOutbox(benchmark::State &state) {
  World &w = world();
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    w.engine->tick();
    // The time is read before tickCount() is asked, which keeps the bookkeeping out of the sample.
    const double took = double(t.nsecsElapsed()) / 1e6;
    // Every 30th tick runs the periodic duties; the per-second part is the rest.
    if (w.engine->tickCount() % MailEngine::kDutyEveryTicks != 0) ms.push_back(took);
  }
  percentiles(state, ms);
}

}  // namespace

BENCHMARK(BM_AllInboxes400)->Unit(benchmark::kMillisecond)->Iterations(200);
// Arguments 0 to 20, thus 21 runs, each labelled with the title of its mailbox.
BENCHMARK(BM_SidebarCount)->DenseRange(0, 20)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AllCountsOfARevision)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_NeedsReply)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_WaitingOn)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_HiddenFilter)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ArchiveAndUndo2000)->Unit(benchmark::kMillisecond)->Iterations(5);
// The table is in microseconds here, while the p50_ms and p95_ms counters stay in milliseconds.
BENCHMARK(BM_TickEmptyOutbox)->Unit(benchmark::kMicrosecond)->Iterations(300);

int main(int argc, char **argv) {
  // The application object comes first because world() builds the store and the engine later,
  // inside RunSpecifiedBenchmarks.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
