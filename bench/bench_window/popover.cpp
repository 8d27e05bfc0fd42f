// The tray popover over the fixture's main window (its 100,000 messages),
// with 10 pinned senders:
//   - PopoverFirstFrame: from toggle() (what a click on the item calls) to
//     the popover's first swapped frame; the first run makes the window
//     (first_ms, its lists asked just before: first_lists_ms), later runs
//     show it again;
//   - PopoverRebuild: one rebuild of its lists after a real change (the
//     newest listed message read, then unread again), as each revision runs
//     it while shown (p50_ms; list_p50_ms and pins_p50_ms time its unread
//     list and its pins' one count again on their own, pin_pages_p50_ms the
//     ten pins' pages read one by one instead); then 100 revisions
//     while hidden and the rebuilds they caused (rebuilds_while_hidden).
//     A rebuild during which the scheduler took the thread off its core
//     (an involuntary switch of the thread) counts in `preempted`; the p95
//     of the others is `unpreempted_p95_ms`.
// Run with --benchmark_filter=Popover.

#include "app/menu_bar_model.h"
#include "app/menu_bar_popover.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/list/main_window.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace quirn::bench {
MainWindow &windowOnFixture();
}

using namespace quirn;

namespace {

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool spinUntil(const std::function<bool()> &done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times the scheduler has taken this thread off its core.
long involuntarySwitches() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nivcsw;
}

double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(0.95 * double(v.size() - 1) + 0.5))];
}

struct Popover {
  std::unique_ptr<MenuBarModel> model;
  std::unique_ptr<MenuBarPopover> popover;
};

std::unique_ptr<Popover> thePopover;

Popover &popover() {
  if (thePopover) return *thePopover;
  MainWindow &main = bench::windowOnFixture();
  thePopover = std::make_unique<Popover>();
  MailStore &store = MailStore::shared();
  // Ten pins: the first ten distinct senders of the inbox's newest mail.
  QSet<QString> pinned;
  for (const MailMessage &m : MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 400)) {
    if (pinned.size() == 10) break;
    if (pinned.contains(m.from.email)) continue;
    pinned.insert(m.from.email);
    store.mergePin(m.from.email, m.from.name);
  }
  Prefs::shared().setSmartInbox(false);
  thePopover->model = std::make_unique<MenuBarModel>(MailEngine::shared(), store, Prefs::shared(), AppState::shared());
  thePopover->popover = std::make_unique<MenuBarPopover>(main.qml(), *thePopover->model);
  return *thePopover;
}

// Shows it (or hides it) and returns the milliseconds to its next frame.
double toggle(Popover &p) {
  bool drawn = false;
  QMetaObject::Connection c;
  QElapsedTimer t;
  t.start();
  p.popover->toggle(QRect(), QPoint(200, 200));
  if (p.popover->window())
    c = QObject::connect(p.popover->window(), &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
  spinUntil([&] { return drawn || !p.popover->isShown(); }, 30000);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  QObject::disconnect(c);
  return ms;
}

void PopoverFirstFrame(benchmark::State &state) {
  Popover &p = popover();
  std::vector<double> again;
  double first = -1;
  if (!p.popover->window()) {
    // The first opening's two parts apart: the lists, then the window.
    QElapsedTimer t;
    t.start();
    p.model->rebuild();
    state.counters["first_lists_ms"] = double(t.nsecsElapsed()) / 1e6;
  }
  for (auto _ : state) {
    if (p.popover->isShown()) toggle(p);
    spin(300);
    const bool made = p.popover->window() != nullptr;
    const double ms = toggle(p);
    state.SetIterationTime(ms / 1000);
    if (!made) first = ms;
    else again.push_back(ms);
    spin(300);
    toggle(p);
  }
  if (first >= 0) state.counters["first_ms"] = first;
  state.counters["again_p50_ms"] = median(again);
  state.counters["again_p95_ms"] = p95(again);
  state.counters["listed"] = p.model->rowCount();
  state.counters["pins"] = double(p.model->pins().size());
}

void PopoverRebuild(benchmark::State &state) {
  Popover &p = popover();
  MailEngine &engine = MailEngine::shared();
  MailStore &store = MailStore::shared();
  if (!p.popover->isShown()) toggle(p);
  spin(300);
  std::vector<double> ms, listMs, pinsMs, pagesMs, unpreempted;
  int step = 0, preempted = 0;
  MailMessage toggled;
  for (auto _ : state) {
    // A real change: the newest listed message read, then unread again.
    const QList<MailMessage> &listed = p.model->entries();
    if (listed.isEmpty()) {
      std::fprintf(stderr, "nothing listed after %d changes\n", step);
      state.SkipWithError("nothing listed");
      return;
    }
    if (step % 2 == 0) toggled = listed.first();
    MailMessage m = toggled;
    m.seen = step % 2 == 0;
    store.upsertMessages(m);
    ++step;
    const long switches = involuntarySwitches();
    QElapsedTimer t;
    t.start();
    p.model->rebuild();
    const double one = double(t.nsecsElapsed()) / 1e6;
    ms.push_back(one);
    if (involuntarySwitches() != switches) ++preempted;
    else unpreempted.push_back(one);
    state.SetIterationTime(one / 1000);
    spin(20);  // the frame that shows it
    // Its two parts again on their own (not timed above): the unread list,
    // and the pins' counts.
    t.start();
    engine.messages(p.model->inboxView(), std::nullopt, MenuBarModel::kListLimit);
    listMs.push_back(double(t.nsecsElapsed()) / 1e6);
    t.start();
    QList<Mailbox> people;
    for (const auto &pin : store.pins()) people << Mailbox::person(pin.second);
    engine.unreadAmongNewest(people, MenuBarModel::kPinLimit);
    pinsMs.push_back(double(t.nsecsElapsed()) / 1e6);
    // As each pin was counted before: its own page of 50.
    t.start();
    for (const Mailbox &person : people) engine.messages(person, std::nullopt, MenuBarModel::kPinLimit);
    pagesMs.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  state.counters["p50_ms"] = median(ms);
  state.counters["list_p50_ms"] = median(listMs);
  state.counters["pins_p50_ms"] = median(pinsMs);
  state.counters["pin_pages_p50_ms"] = median(pagesMs);
  state.counters["p95_ms"] = p95(ms);
  state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  state.counters["preempted"] = preempted;
  state.counters["unpreempted_p95_ms"] = p95(unpreempted);

  // Hidden: revisions rebuild nothing.
  toggle(p);
  const int before = p.model->rebuilds();
  for (int i = 0; i < 100; ++i) {
    const qint64 r = engine.revision();
    engine.scheduleChange();
    spinUntil([&] { return engine.revision() > r; }, 5000);
  }
  state.counters["rebuilds_while_hidden"] = p.model->rebuilds() - before;
}

BENCHMARK(PopoverFirstFrame)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PopoverRebuild)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Before the application object goes.
void releasePopoverBench() { thePopover.reset(); }
