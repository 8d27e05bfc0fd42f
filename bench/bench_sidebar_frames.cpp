// The sidebar's share of the main window's frames during a sync pass, on the
// generated 100,000-message, 3-account fixture, on an X server (run it under
// xvfb-run; the in-process window uses the basic render loop, so each frame
// is drawn and swapped on the GUI thread):
//   - for 20 s the store changes and the engine's revision rises every
//     150 ms, as a sync pass raises it (read state, flags, new mail in turn);
//   - per revision: the GUI-thread time of the sidebar's rebuild (with the
//     account strip's), the work that lands in the frame after it;
//   - per frame: frame-to-frame intervals from frameSwapped, and the frames
//     whose interval holds a sidebar rebuild;
//   - the same pass with the sidebar's rebuilds stopped (its connections
//     kept, the revision still raised for every other view): the baseline the
//     sidebar adds to;
//   - an idle window for 10 s: frames swapped (the detail pane's idle mascot
//     draws too; the sidebar itself waits for its 30 s and 60 s timers).
// Prints medians, p95 and maxima, with the machine's load average.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/sidebar/sidebar_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/QQmlExtensionPlugin>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)

using namespace quirn;

namespace {

void waitUntil(const std::function<bool()> &done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void wait(int ms) {
  waitUntil([] { return false; }, ms);
}

// One change like a sync pass's: read state of five rows, a flag, a new
// message in turn.
void changeStore(MailStore &store, const QList<MailMessage> &rows, int step) {
  if (rows.size() < 20) return;
  const int at = (step * 7) % (int(rows.size()) - 10);
  switch (step % 3) {
    case 0:
      for (int i = 0; i < 5; ++i) store.setSeen(rows[at + i].id, step % 2 == 0);
      break;
    case 1:
      store.setFlagged(rows[at].id, step % 2 == 0);
      break;
    case 2: {
      MailMessage m = rows[at];
      m.id = QString("bench-sync-%1").arg(step);
      m.uid = 800000 + step;
      m.messageID = "<" + m.id + "@example.org>";
      m.threadID = m.id;
      m.date = QDateTime::currentDateTimeUtc();
      m.seen = false;
      store.upsertMessages(m);
      break;
    }
  }
}

struct Pass {
  std::vector<double> intervals;  // frame to frame
  std::vector<double> withRebuild;  // intervals of the frames after a sidebar rebuild
  std::vector<double> rebuildMs;
};

Pass syncPass(MainWindow &w, bool sidebarRebuilds, int seconds) {
  Pass pass;
  QQuickWindow *win = w.window();
  MailEngine &engine = MailEngine::shared();
  SidebarState &sidebar = w.sidebar();
  if (!sidebarRebuilds) QObject::disconnect(&engine, &MailEngine::revisionChanged, &sidebar, nullptr);
  const QList<MailMessage> rows = engine.messages(Mailbox::allInboxes(), std::nullopt, 200);
  bool rebuilt = false;
  const auto afterRevision = QObject::connect(&engine, &MailEngine::revisionChanged, win, [&] {
    if (!sidebarRebuilds) return;
    pass.rebuildMs.push_back(sidebar.lastRebuildMs());
    rebuilt = true;
  });
  QElapsedTimer clock;
  clock.start();
  qint64 last = -1;
  const auto frames = QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (last >= 0) {
      const double interval = double(now - last) / 1e6;
      pass.intervals.push_back(interval);
      if (rebuilt) pass.withRebuild.push_back(interval);
    }
    rebuilt = false;
    last = now;
  });
  int step = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    changeStore(MailStore::shared(), rows, step++);
    engine.scheduleChange();
    win->update();
  });
  tick.start(150);
  wait(seconds * 1000);
  tick.stop();
  QObject::disconnect(frames);
  QObject::disconnect(afterRevision);
  if (!sidebarRebuilds) QObject::connect(&engine, &MailEngine::revisionChanged, &sidebar, [&sidebar] { sidebar.rebuild(); });
  wait(500);
  return pass;
}

void reportMax(const char *name, const std::vector<double> &v) {
  const double max = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  const auto over = std::count_if(v.begin(), v.end(), [](double x) { return x > 16; });
  std::printf("%-28s max %8.2f ms, over 16 ms: %lld of %lld\n", name, max, (long long)over, (long long)v.size());
}

}  // namespace

int main(int argc, char **argv) {
  // On the X server, every frame drawn in software on the GUI thread.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  bench::prepareEnvironment();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication application(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    std::fprintf(stderr, "not on an X server (platform %s): run under xvfb-run\n",
                 qPrintable(QGuiApplication::platformName()));

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 3;
  if (bench::engineOnFixture(QStringLiteral("sidebar-frames"), QStringLiteral("sidebar-100000-3"), o).isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setTextScale(1.0);
  AppState::shared().setMailbox(Mailbox::important());
  std::printf("load average at the start: %s\n", qPrintable(bench::loadAverage()));

  MainWindow w(AppState::shared(), MailEngine::shared(), Prefs::shared());
  if (!w.open() || !w.window()) {
    std::fprintf(stderr, "the window did not load\n");
    return 1;
  }
  w.window()->resize(1320, 900);
  w.window()->show();
  bool drawn = false;
  QObject::connect(w.window(), &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
  waitUntil([&] { return drawn; }, 60000);
  wait(1000);

  const Pass with = syncPass(w, true, 20);
  bench::report("sidebar rebuild per revision", with.rebuildMs);
  reportMax("  rebuild", with.rebuildMs);
  bench::report("frame interval", with.intervals);
  reportMax("  frame interval", with.intervals);
  bench::report("frame after a rebuild", with.withRebuild);
  reportMax("  frame after a rebuild", with.withRebuild);

  const Pass without = syncPass(w, false, 20);
  bench::report("frame interval, no sidebar", without.intervals);
  reportMax("  frame interval, no sidebar", without.intervals);

  int idleFrames = 0;
  const auto idle = QObject::connect(w.window(), &QQuickWindow::frameSwapped, [&idleFrames] { ++idleFrames; });
  wait(10000);
  QObject::disconnect(idle);
  std::printf("idle window: %d frames in 10 s\n", idleFrames);
  std::printf("load average at the end: %s\n", qPrintable(bench::loadAverage()));
  return 0;
}
