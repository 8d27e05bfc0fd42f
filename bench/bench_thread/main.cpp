// The thread view in the main window, on a generated store whose bodies are
// all in the raw-message cache (the fixture's raw files), so every body is
// read and parsed as after a sync, with no server. Run it on an X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" <build>/bench/bench_thread
// Figures, medians of the runs (each run selects the conversation afresh,
// its unread messages unread again):
//   - a 20-message conversation with 10 unread: from the selection to the
//     first frame swapped after the newest body is stored, and after the
//     last body (the 0.45 s pause before marking read comes first), with
//     the engine revisions seen meanwhile and the time between bodies;
//     before that the same conversation with every message read (no pause);
//   - scrolling that conversation down and back, 24 px a frame:
//     frame-to-frame intervals (p50, p95, max);
//   - arrowing down through 50 conversations from the second row, a key
//     every 150 ms (Down, as the list takes it): the
//     longest the GUI thread went without serving a 2 ms timer, and the
//     resident memory before, after, and after a settling pause.
// The machine's load average is printed at the start and the end.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "engine/engine_wiring.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/thread/thread_view_state.h"
#include "ui/theme/scene_graph.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace quirn;

namespace {

constexpr int kRuns = 5;

QString loadAverage() {
  QFile f("/proc/loadavg");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).section(' ', 0, 2) : QString();
}

double residentMB() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Events as the application's loop serves them. Outside exec() nothing
// runs deleteLater, so a view the reading pane let go of would stay alive
// and follow every revision: that is done here too.
void serve() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool waitUntil(const std::function<bool()> &done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    serve();
  }
  return true;
}

void wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) serve();
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

QQuickItem *viewOf(QQuickWindow *w, const QString &threadID) {
  QQuickItem *view = findIn(w->contentItem(), "threadView");
  return view && view->property("threadID").toString() == threadID ? view : nullptr;
}

// The Flickable that scrolls the cards: the first one under the view that
// can scroll vertically.
QQuickItem *scroller(QQuickItem *item) {
  if (!item) return nullptr;
  if (item->inherits("QQuickFlickable") && item->property("contentHeight").toDouble() > item->height() + 1)
    return item;
  for (QQuickItem *child : item->childItems())
    if (QQuickItem *hit = scroller(child)) return hit;
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Every frame on the GUI thread, so frame times are the GUI thread's.
  qputenv("QSG_RENDER_LOOP", "basic");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
  const QString root = QDir::tempPath() + "/quirn-bench-thread-" + QString::number(QCoreApplication::applicationPid());
  QDir(root).removeRecursively();
  QDir().mkpath(root + "/runtime");
  QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
  QGuiApplication app(argc, argv);
  // As the program draws: the software renderer where OpenGL is on the processor.
  std::printf("drawing: %s\n", qPrintable(quirn::chooseSceneGraph().reason));
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  std::printf("load average at the start: %s, platform %s\n", qPrintable(loadAverage()),
              qPrintable(QGuiApplication::platformName()));

  fixture::Options o;
  o.messages = 2000;
  o.accounts = 1;
  o.rawFiles = true;
  o.longConversation = 20;
  const fixture::Result fixture = fixture::generate(appSupportDirectory(), o);
  if (!fixture.ok) {
    std::fprintf(stderr, "the fixture was not made\n");
    return 1;
  }
  MailEngine &engine = MailEngine::shared();
  engine.setBadgeBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setSleepBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  // The real account syncs: their servers are a closed port, and a body comes
  // from the cache before any connection is tried.
  connectEngineToAccounts(engine, AccountStore::shared());
  engine.start();
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setSuggestReplies(false);
  AppState::shared().setMailbox(Mailbox::allInboxes());

  // The list's keys, as the application installs them.
  KeyboardShortcuts keys(Prefs::shared(), AppState::shared(), nullptr);
  keys.install();
  auto window = std::make_unique<MainWindow>(AppState::shared(), engine, Prefs::shared());
  if (!window->open()) return 1;
  QQuickWindow *win = window->window();
  win->resize(1600, 1000);
  win->show();
  QElapsedTimer clock;
  clock.start();
  qint64 lastSwap = 0;
  std::vector<double> *intervals = nullptr;
  std::function<void()> onSwap;
  QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (intervals && lastSwap) intervals->push_back(double(now - lastSwap) / 1e6);
    lastSwap = now;
    if (onSwap) onSwap();
  });
  wait(2000);

  const QString threadID = fixture.longThreadID;
  const QList<MailMessage> conversation = MailStore::shared().thread(threadID);
  if (conversation.size() != 20) {
    std::fprintf(stderr, "the long conversation has %lld messages\n", qlonglong(conversation.size()));
    return 1;
  }
  int unread = 0;
  for (const MailMessage &m : conversation) unread += !m.seen;
  std::printf("conversation: %lld messages, %d unread, bodies from the cache\n", qlonglong(conversation.size()), unread);

  // 1. Selection to the newest body and to every body on screen: all of it
  // read (no pause: the load's own time), then with its unread messages
  // (the read pause comes first), which the scrolling below starts from.
  // The views of earlier runs still alive: each would also follow every
  // revision.
  QSet<QObject *> liveStates;
  for (const bool withUnread : {false, true}) {
    std::vector<double> newestMs, allMs, readMs;
    std::printf("%s:\n", withUnread ? "with 10 unread" : "all read");
    for (int run = 0; run < kRuns; ++run) {
      AppState::shared().setSelection({});
      wait(500);
      for (const MailMessage &m : conversation) MailStore::shared().setSeen(m.id, withUnread ? m.seen : true);
      engine.scheduleChange();
      wait(500);
      const MailMessage newest = conversation.last();
      qint64 selected = 0, newestStored = 0, allStored = 0, newestPainted = 0, allPainted = 0, marked = 0;
      QQuickItem *view = nullptr;
      // A body counts as painted in a frame that also holds its card's
      // body: the view makes its cards, then their bodies, over some turns.
      const auto bodiesFrom = [&]() -> int {
        QObject *cards = view ? view->property("cardList").value<QObject *>() : nullptr;
        return cards && cards->property("cardsShown").toBool() ? cards->property("bodiesFrom").toInt() : INT_MAX;
      };
      onSwap = [&] {
        const qint64 now = clock.nsecsElapsed();
        const int from = bodiesFrom();
        if (newestStored && !newestPainted && from < int(conversation.size())) newestPainted = now;
        if (allStored && !allPainted && from == 0) allPainted = now;
      };
      selected = clock.nsecsElapsed();
      AppState::shared().setSelection({newest.id});
      if (!waitUntil([&] { return (view = viewOf(win, threadID)) != nullptr; })) return 1;
      auto *state = view->property("threadState").value<ThreadViewState *>();
      const qsizetype earlier = liveStates.size() - (liveStates.contains(state) ? 1 : 0);
      if (!liveStates.contains(state)) {
        liveStates.insert(state);
        QObject::connect(state, &QObject::destroyed, [&liveStates, state] { liveStates.remove(state); });
      }
      int revisions = 0;
      std::vector<double> bodyTimes;
      // This run's counters only: they live on this run's stack.
      std::vector<QMetaObject::Connection> links;
      links.push_back(QObject::connect(&engine, &MailEngine::revisionChanged, state, [&] { ++revisions; }));
      links.push_back(QObject::connect(state, &ThreadViewState::bodyLoaded, state, [&](const QString &id) {
        bodyTimes.push_back(double(clock.nsecsElapsed() - selected) / 1e6);
        if (id == newest.id && !newestStored) newestStored = clock.nsecsElapsed();
        win->update();
      }));
      links.push_back(QObject::connect(state, &ThreadViewState::loadFinished, state, [&] {
        allStored = clock.nsecsElapsed();
        win->update();
      }));
      links.push_back(QObject::connect(state, &ThreadViewState::markedRead, state, [&] { marked = clock.nsecsElapsed(); }));
      const bool arrived = waitUntil([&] { return allPainted != 0; });
      for (const QMetaObject::Connection &c : links) QObject::disconnect(c);
      if (!arrived) {
        std::fprintf(stderr, "run %d: the bodies did not all arrive\n", run);
        return 1;
      }
      std::printf("run %d: %lld views of earlier runs still alive\n", run, qlonglong(earlier));
      onSwap = {};
      std::vector<double> between;
      for (size_t i = 1; i < bodyTimes.size(); ++i) between.push_back(bodyTimes[i] - bodyTimes[i - 1]);
      std::printf("run %d: %d revisions during the load, %zu bodies, %.0f ms median between bodies\n", run, revisions,
                  bodyTimes.size(), percentile(between, 0.5));
      newestMs.push_back(double(newestPainted - selected) / 1e6);
      allMs.push_back(double(allPainted - selected) / 1e6);
      if (marked) readMs.push_back(double(marked - selected) / 1e6);
      for (const MailMessage &m : conversation)
        if (!state->content()->loadErrorFor(m.id).isEmpty()) {
          std::fprintf(stderr, "a body failed: %s\n", qPrintable(state->content()->loadErrorFor(m.id)));
          return 1;
        }
    }
    std::printf("selection to newest body painted: median %.0f ms (runs:", percentile(newestMs, 0.5));
    for (double v : newestMs) std::printf(" %.0f", v);
    std::printf(")\nselection to every body painted: median %.0f ms (runs:", percentile(allMs, 0.5));
    for (double v : allMs) std::printf(" %.0f", v);
    std::printf(")\n");
    if (withUnread) std::printf("selection to marked read: median %.0f ms\n", percentile(readMs, 0.5));
  }

  // 2. Scrolling the conversation down and back.
  {
    QQuickItem *view = viewOf(win, threadID);
    QQuickItem *flick = nullptr;
    waitUntil([&] { return (flick = scroller(view)) != nullptr; });
    if (!flick) {
      std::fprintf(stderr, "nothing scrolls in the view\n");
      return 1;
    }
    std::vector<double> scrollRuns95, scrollRuns50, scrollMax;
    for (int run = 0; run < kRuns; ++run) {
      std::vector<double> v;
      const double end = flick->property("contentHeight").toDouble() - flick->height();
      double y = 0;
      int direction = 1;
      bool done = false;
      flick->setProperty("contentY", 0);
      wait(300);
      lastSwap = 0;
      intervals = &v;
      onSwap = [&] {
        y += direction * 24;
        if (y >= end) {
          y = end;
          direction = -1;
        }
        if (y <= 0 && direction < 0) {
          y = 0;
          done = true;
        }
        flick->setProperty("contentY", y);
      };
      flick->setProperty("contentY", 1);
      if (!waitUntil([&] { return done; })) return 1;
      onSwap = {};
      intervals = nullptr;
      scrollRuns50.push_back(percentile(v, 0.5));
      scrollRuns95.push_back(percentile(v, 0.95));
      scrollMax.push_back(*std::max_element(v.begin(), v.end()));
      if (run == 0) std::printf("scroll: %.0f px of cards, %zu frames a run\n", end, v.size());
    }
    std::printf("scroll frame interval: p50 %.1f ms, p95 %.1f ms, max %.1f ms (medians of %d runs)\n",
                percentile(scrollRuns50, 0.5), percentile(scrollRuns95, 0.5), percentile(scrollMax, 0.5), kRuns);
  }

  // 3. Arrowing down through 50 conversations.
  {
    std::vector<double> worstGaps, grown, settledGrown;
    for (int run = 0; run < 3; ++run) {
      const QList<MailMessage> rows = window->state().model().rows();
      if (rows.size() < 52) return 1;
      // From the second row: the first is the long conversation measured above.
      AppState::shared().setSelection({rows[1].id});
      // The keys go to the focused window, as a click would make it.
      win->requestActivate();
      if (!waitUntil([&] { return win->isActive(); })) std::fprintf(stderr, "the window is not active\n");
      wait(1500);
      const double before = residentMB();
      double worst = 0;
      // The longest frame (polish, sync and render on this thread): tells
      // whether the longest gap is frame work or event handling.
      double worstFrame = 0;
      qint64 frameBegan = 0;
      const QMetaObject::Connection began = QObject::connect(
          win, &QQuickWindow::beforeFrameBegin, win, [&] { frameBegan = clock.nsecsElapsed(); }, Qt::DirectConnection);
      const QMetaObject::Connection ended = QObject::connect(win, &QQuickWindow::afterFrameEnd, win, [&] {
        if (frameBegan) worstFrame = std::max(worstFrame, double(clock.nsecsElapsed() - frameBegan) / 1e6);
      }, Qt::DirectConnection);
      qint64 lastTick = clock.nsecsElapsed();
      QTimer ticker;
      ticker.setTimerType(Qt::PreciseTimer);
      ticker.setInterval(2);
      // Gaps over 25 ms: how often arrowing stutters, a
      // steadier figure on a loaded machine than the one longest gap.
      int over25 = 0;
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - lastTick) / 1e6);
        if (now - lastTick > 25'000'000) ++over25;
        lastTick = now;
      });
      ticker.start();
      for (int i = 0; i < 50; ++i) {
        QTest::keyClick(win, Qt::Key_Down);
        wait(150);
      }
      wait(1500);
      ticker.stop();
      QObject::disconnect(began);
      QObject::disconnect(ended);
      const double after = residentMB();
      qsizetype reached = -1;
      for (qsizetype i = 0; i < rows.size(); ++i)
        if (AppState::shared().selection().contains(rows[i].id)) reached = i;
      AppState::shared().setSelection({});
      wait(3000);
      const double settled = residentMB();
      worstGaps.push_back(worst);
      grown.push_back(after - before);
      settledGrown.push_back(settled - before);
      std::printf("arrowing run %d: row %lld reached, longest GUI-thread gap %.1f ms (longest frame %.1f ms), %d gaps "
                  "over 25 ms, RSS %.0f -> %.0f MB, %.0f MB after 3 s\n",
                  run, qlonglong(reached), worst, worstFrame, over25, before, after, settled);
    }
    std::printf("arrowing through 50 conversations: longest GUI-thread gap median %.1f ms; RSS growth median %.0f MB, "
                "%.0f MB after settling\n",
                percentile(worstGaps, 0.5), percentile(grown, 0.5), percentile(settledGrown, 0.5));
  }

  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  window.reset();
  QDir(root).removeRecursively();
  return 0;
}
