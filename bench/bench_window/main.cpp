// The main window on the generated 100,000-message, 4-account fixture, on an
// X server (run it under xvfb-run; the in-process window uses the basic render
// loop, so every frame is drawn and swapped on the GUI thread):
//   - StartRealProgram: the quirn program's first start on a fresh copy of the
//     fixture, from process start to its first swapped frame (its own "first
//     frame" log line: main() to frame; and the wall time from spawning it
//     until that line is seen, an upper bound that includes loading the
//     libraries); then how long the list indexes took behind the window;
//   - FirstFrameInProcess: the same window built in this process, from
//     construction to the first swapped frame;
//   - RefreshOnRevision: GUI-thread time of one revision step with real
//     changes to the shown rows (the queries of the page and the counts, the
//     model update by id, the delegates); queries_* is the queries' share,
//     rest_* the remainder (model, delegates, header); page_query_* (the page
//     read in full) and unread_count_* time the two main queries again on
//     their own; pages_updated and pages_read_in_full tell how the list's
//     page was answered (from the conversations a change touched, or read
//     in full);
//   - Scroll400Rows: the list scrolled down its 400 rows and back, px_per_frame
//     pixels a frame, in the panels layout or the wide one (day sections);
//     frame-to-frame intervals from frameSwapped (max, p95). px_per_frame 0
//     is the baseline: 300 frames of the window redrawn without a change;
//   - SwipeAtTouchpadRate: a row swiped at 120 touchpad events a second for
//     5 s, to and fro without firing, until the frame that shows it back at
//     rest; frame-to-frame intervals as above, release_to_rest_ms from the
//     fingers lifting to that frame;
//   - RefreshWithToolbarBadgeAndMeetings: RefreshOnRevision in the greeting
//     layout on the important inbox: the toolbar, the filter's badge and six
//     meeting cards of today rebuilt with the rows; store_counts_* the counts
//     read from the store per revision, shared_counts_* those answered from
//     an earlier listener's read;
//   - FilterMenuOpen, LabelPickerOpen (50 conversations, 40 labels more),
//     MovePickerKeystroke (600 folders): act_* the GUI thread's work of the
//     click, the target or the keystroke, to_frame_* until the next frame is
//     swapped;
//   - Hover400Rows: 400 rows pass under the pointer, a row a frame, each
//     hovered in turn; frame-to-frame intervals as above;
//   - IdleFrames: frames swapped by the untouched window in 10 s.
// The machine's load average is printed with the context.
//
// The fixture is generated once into <build>/bench/fixtures and reused; each
// run works on copies.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "store/mailbox_queries.h"
#include "ui/list/list_logic.h"
#include "ui/list/list_toolbar_model.h"
#include "ui/theme/scene_graph.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"
#include "ui/list/swipe_tracker.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointingDevice>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)

using namespace quirn;

namespace {

constexpr int kMessages = 100000;
constexpr int kAccounts = 4;

QString fixtureName() { return QString("window-%1-%2").arg(kMessages).arg(kAccounts); }

fixture::Options fixtureOptions() {
  fixture::Options o;
  o.messages = kMessages;
  o.accounts = kAccounts;
  return o;
}

// A data folder (DATA/Quirn/mail.sqlite and accounts.json) copied afresh
// from the cached fixture; returns DATA.
QString freshDataFolder(const QString &work) {
  const QString db = fixture::cachedFixtureCopy(fixtureName(), work + "/Quirn", fixtureOptions());
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    std::exit(1);
  }
  return QFileInfo(QFileInfo(db).path()).path();
}

QString freshFolder(const QString &name) {
  const QString dir = fixture::benchFixtureRoot() + "/" + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// Runs the event loop until done() (checked every 2 ms, without spinning).
void waitUntil(const std::function<bool()> &done, int limitMs) {
  if (done()) return;
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || t.elapsed() >= limitMs) loop.quit();
  });
  check.start();
  loop.exec();
}

void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// ---- the real program -------------------------------------------------------

// The list indexes as an earlier run of the program left them: the window
// benchmarks in this process time a store the program has opened before.
void makeListIndexes(const QString &data) {
  QElapsedTimer t;
  t.start();
  MailStore::makeListIndexes(data + "/Quirn/mail.sqlite");
  std::fprintf(stderr, "list indexes of the store copy made in %lld ms\n", static_cast<long long>(t.elapsed()));
}

// Every run is a first start: a fresh copy of the fixture, as the generator
// (bench/make-store-fixture) writes it, that no program has opened before.
void StartRealProgram(benchmark::State &state) {
  const QString config = freshFolder("window-app-config");
  const QString runtime = freshFolder("window-app-runtime");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config);
  env.insert("XDG_CACHE_HOME", config + "/cache");
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("QUIRN_KEYCHAIN_BACKEND", "memory");
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-session-bus");
  env.remove("QSG_RENDER_LOOP");  // the program's own choice of render loop
  const QRegularExpression line(QStringLiteral("first frame (\\d+) ms after start"));
  const QRegularExpression made(QStringLiteral("list indexes made in (\\d+) ms"));
  std::vector<double> own, indexes;
  for (auto _ : state) {
    const QString data = freshDataFolder("window-app-data");
    env.insert("XDG_DATA_HOME", data);
    const QString log = data + "/Quirn/quirn.log";
    QProcess quirn;
    quirn.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    quirn.start(QStringLiteral(QUIRN_BINARY_DIR "/src/app/quirn"), {});
    QRegularExpressionMatch m;
    while (quirn.state() != QProcess::NotRunning && t.elapsed() < 60000) {
      QFile f(log);
      if (f.open(QIODevice::ReadOnly) && (m = line.match(QString::fromUtf8(f.readAll()))).hasMatch()) break;
      quirn.waitForFinished(2);
    }
    const double wall = double(t.nsecsElapsed()) / 1e9;
    if (!m.hasMatch()) {
      state.SkipWithError("quirn drew no frame (is DISPLAY set? run under xvfb-run)");
      break;
    }
    state.SetIterationTime(wall);
    own.push_back(m.captured(1).toDouble());
    std::fprintf(stderr, "quirn run %zu: spawn to first frame seen %.0f ms, main() to first frame %s ms\n", own.size(),
                 wall * 1000, qPrintable(m.captured(1)));
    // Then the list indexes, made behind the shown window (not timed above).
    QRegularExpressionMatch done;
    while (quirn.state() != QProcess::NotRunning && t.elapsed() < 120000) {
      QFile f(log);
      if (f.open(QIODevice::ReadOnly) && (done = made.match(QString::fromUtf8(f.readAll()))).hasMatch()) break;
      quirn.waitForFinished(20);
    }
    if (done.hasMatch()) {
      indexes.push_back(done.captured(1).toDouble());
      std::fprintf(stderr, "quirn run %zu: list indexes made in %s ms, behind the shown window\n", own.size(),
                   qPrintable(done.captured(1)));
    }
    quirn.terminate();
    quirn.waitForFinished(30000);
  }
  if (own.empty()) return;
  state.counters["main_to_frame_ms_max"] = *std::max_element(own.begin(), own.end());
  state.counters["main_to_frame_ms_p50"] = percentile(own, 0.5);
  if (!indexes.empty()) state.counters["list_indexes_ms_p50"] = percentile(indexes, 0.5);
}

// ---- the window in this process ---------------------------------------------

struct World {
  std::unique_ptr<MainWindow> window;
  std::vector<double> revisionMs;
  std::vector<double> queryMs;  // of each revision step, the store's queries
  QElapsedTimer revisionTimer;
  int frames = 0;
};

// Ends with main(), before the application object goes.
std::unique_ptr<World> theWorld;

World &world() {
  std::unique_ptr<World> &w = theWorld;
  if (w) return *w;
  w = std::make_unique<World>();
  const QString data = freshDataFolder("window-data");
  makeListIndexes(data);
  qputenv("XDG_DATA_HOME", QFile::encodeName(data));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(freshFolder("window-config")));
  MailStore::shared();
  MailEngine &engine = MailEngine::shared();
  engine.setBadgeBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setSleepBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setAccounts(AccountStore::shared().accounts());
  engine.store();
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setTextScale(1.0);
  AppState::shared().setMailbox(Mailbox::allInboxes());
  // Around every other listener of the revision: the first slot connected
  // starts the clock, the last one stops it.
  QObject::connect(&engine, &MailEngine::revisionChanged, [] { world().revisionTimer.start(); });
  return *w;
}

std::unique_ptr<MainWindow> openWindow(double *firstFrameMs) {
  World &w = world();
  QElapsedTimer t;
  t.start();
  auto window = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
  if (!window->open()) return nullptr;
  QQuickWindow *win = window->window();
  bool drawn = false;
  const auto first = QObject::connect(win, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
  QObject::connect(win, &QQuickWindow::frameSwapped, win, [&w] { ++w.frames; });
  win->show();
  waitUntil([&] { return drawn; }, 30000);
  if (firstFrameMs) *firstFrameMs = double(t.nsecsElapsed()) / 1e6;
  QObject::disconnect(first);
  return window;
}

void FirstFrameInProcess(benchmark::State &state) {
  world();
  for (auto _ : state) {
    double ms = 0;
    auto window = openWindow(&ms);
    if (!window) {
      state.SkipWithError("the window did not load");
      break;
    }
    state.SetIterationTime(ms / 1000);
    wait(200);
  }
}

MainWindow &shownWindow() {
  World &w = world();
  if (!w.window) {
    w.window = openWindow(nullptr);
    QObject::connect(&MailEngine::shared(), &MailEngine::revisionChanged, [] {
      world().revisionMs.push_back(double(world().revisionTimer.nsecsElapsed()) / 1e6);
      world().queryMs.push_back(world().window->state().lastQueryMs());
    });
    wait(300);
  }
  return *w.window;
}

// One real change to the shown rows, a different kind each time: read state
// of ten rows, flags of five, a new message on top (the last row drops off),
// a shown message deleted.
void changeShownRows(MainWindow &w, int step) {
  MailStore &store = MailStore::shared();
  const QList<MailMessage> &rows = w.state().model().rows();
  auto idList = [&](int from, int n) {
    QStringList out;
    for (int i = from; i < std::min<int>(from + n, rows.size()); ++i) out << "'" + rows[i].id + "'";
    return out.join(',');
  };
  const int at = (step * 37) % 300;
  switch (step % 4) {
    case 0: store.exec("UPDATE messages SET seen = 1 - seen WHERE id IN (" + idList(at, 10) + ")"); break;
    case 1: store.exec("UPDATE messages SET flagged = 1 - flagged WHERE id IN (" + idList(at, 5) + ")"); break;
    case 2: {
      MailMessage m = rows.value(at);
      m.id = QString("bench-new-%1").arg(step);
      m.uid = 900000 + step;
      m.messageID = "<" + m.id + "@example.org>";
      m.threadID = m.id;
      m.date = QDateTime::currentDateTimeUtc();
      m.seen = false;
      store.upsertMessages(m);
      break;
    }
    case 3: store.deleteMessage(rows.value(at).id); break;
  }
}

// The median refresh of each kind of change that changeShownRows makes, in
// its order: read state, flags, a new message, a deletion.
void reportByChange(benchmark::State &state, const std::vector<double> &ms) {
  static const char *const kinds[] = {"seen", "flagged", "arrived", "deleted"};
  for (size_t k = 0; k < 4; ++k) {
    std::vector<double> of;
    for (size_t i = k; i < ms.size(); i += 4) of.push_back(ms[i]);
    state.counters[std::string(kinds[k]) + "_p50_ms"] = percentile(of, 0.5);
  }
}

void RefreshOnRevision(benchmark::State &state) {
  MainWindow &w = shownWindow();
  World &world = ::world();
  world.revisionMs.clear();
  world.queryMs.clear();
  MailEngine &engine = MailEngine::shared();
  std::vector<double> pageMs, countMs;
  const qint64 spliced = engine.keptPages().spliced(), full = engine.keptPages().readInFull();
  int step = 0;
  for (auto _ : state) {
    changeShownRows(w, step++);
    const size_t before = world.revisionMs.size();
    engine.scheduleChange();
    waitUntil([&] { return world.revisionMs.size() != before; }, 5000);
    state.SetIterationTime(world.revisionMs.empty() ? 0 : world.revisionMs.back() / 1000);
    wait(20);  // the frame that shows the change
    // The two queries of the refresh again, each on its own (not timed above).
    // The page read in full, as the list reads it when no kept page answers.
    QElapsedTimer q;
    q.start();
    if (const auto f = MailboxQueries::listFilter(Mailbox::allInboxes(), std::nullopt, engine.queryContext()))
      benchmark::DoNotOptimize(MailboxQueries::threadPage(MailStore::shared(), *f, 400));
    pageMs.push_back(double(q.nsecsElapsed()) / 1e6);
    q.start();
    engine.count(Mailbox::allInboxes(), true, std::nullopt);
    countMs.push_back(double(q.nsecsElapsed()) / 1e6);
  }
  const auto &v = world.revisionMs;
  if (v.empty()) return;
  state.counters["rows"] = w.state().model().count();
  state.counters["p95_ms"] = percentile(v, 0.95);
  state.counters["max_ms"] = *std::max_element(v.begin(), v.end());
  std::vector<double> rest(v.size());
  for (size_t i = 0; i < v.size(); ++i) rest[i] = v[i] - world.queryMs[i];
  state.counters["queries_p50_ms"] = percentile(world.queryMs, 0.5);
  state.counters["page_query_p50_ms"] = percentile(pageMs, 0.5);
  state.counters["unread_count_p50_ms"] = percentile(countMs, 0.5);
  state.counters["rest_p50_ms"] = percentile(rest, 0.5);
  state.counters["rest_p95_ms"] = percentile(rest, 0.95);
  // How the list's pages were answered: updated from the conversations a
  // change touched, or read in full.
  state.counters["pages_updated"] = double(engine.keptPages().spliced() - spliced);
  state.counters["pages_read_in_full"] = double(engine.keptPages().readInFull() - full);
  reportByChange(state, v);
}

void Scroll400Rows(benchmark::State &state) {
  MainWindow &w = shownWindow();
  QQuickWindow *win = w.window();
  const bool wide = state.range(1) != 0;  // one-line rows under day sections
  Prefs::shared().setLayout(wide ? MailLayout::wide : MailLayout::panels);
  wait(300);
  QQuickItem *list = findIn(win->contentItem(), QStringLiteral("messageListView"));
  if (!list) {
    state.SkipWithError("no list");
    return;
  }
  const double step = double(state.range(0));
  std::vector<double> intervals;
  int frames = 0;
  for (auto _ : state) {
    list->setProperty("contentY", list->property("originY").toDouble());
    wait(300);
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    bool down = true, done = false;
    int drawn = 0;
    // A step per swapped frame, queued so the view moves between frames.
    auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, list, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (last >= 0) intervals.push_back(double(now - last) / 1e6);
      last = now;
      ++frames;
      ++drawn;
      if (step == 0) {  // the baseline: the same frame drawn again
        done = drawn >= 300;
        if (!done) win->update();
        return;
      }
      const double y = list->property("contentY").toDouble();
      if (down && list->property("atYEnd").toBool()) down = false;
      if (!down && list->property("atYBeginning").toBool()) {
        done = true;
        return;
      }
      list->setProperty("contentY", down ? y + step : std::max(list->property("originY").toDouble(), y - step));
    }, Qt::QueuedConnection);
    win->update();
    waitUntil([&] { return done; }, 120000);
    QObject::disconnect(conn);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  state.counters["frames"] = frames;
  state.counters["interval_p95_ms"] = percentile(intervals, 0.95);
  state.counters["interval_max_ms"] = intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end());
  state.counters["over_16ms"] = double(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 16; }));
  Prefs::shared().setLayout(MailLayout::panels);
  wait(300);
}

// A two-finger swipe at a touchpad's 120 events a second over a row: the
// row follows from -150 to 150 points and back for 5 s and ends short of
// firing; frame-to-frame intervals from frameSwapped.
void SwipeAtTouchpadRate(benchmark::State &state) {
  MainWindow &w = shownWindow();
  QQuickWindow *win = w.window();
  static const QPointingDevice pad(QStringLiteral("bench touchpad"), 4343, QInputDevice::DeviceType::TouchPad,
                                   QPointingDevice::PointerType::Finger,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::PixelScroll, 5, 0);
  QQuickItem *list = findIn(win->contentItem(), QStringLiteral("messageListView"));
  if (!list || w.state().model().count() < 3) {
    state.SkipWithError("no list");
    return;
  }
  QQuickItem *row = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 2));
  const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
  std::vector<double> intervals;
  int frames = 0;
  double releaseToRest = 0;
  quint64 timestamp = 1000;
  const auto send = [&](QPoint d, Qt::ScrollPhase phase) {
    QWheelEvent e(at, win->mapToGlobal(at), d, d * 8, Qt::NoButton, Qt::NoModifier, phase, false,
                  Qt::MouseEventNotSynthesized, &pad);
    e.setTimestamp(timestamp += 8);
    QCoreApplication::sendEvent(win, &e);
  };
  for (auto _ : state) {
    w.state().swipe()->setHovered(w.state().model().rows()[2].id);
    wait(300);
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    // Frames count from the first event until the one that shows the row
    // back at rest: after that the window draws only what else moves (the
    // mascot's idle frames, about 12 a second), which is no frame of the
    // swipe.
    bool released = false, resting = false;
    qint64 releasedAt = 0;
    const auto rowAtRest = [&] {
      QQuickItem *cell = nullptr;
      QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, 2));
      QQuickItem *shown = cell ? cell->property("item").value<QQuickItem *>() : nullptr;
      return !shown || shown->x() == 0;
    };
    auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] {
      if (resting) return;
      const qint64 now = clock.nsecsElapsed();
      if (last >= 0) intervals.push_back(double(now - last) / 1e6);
      last = now;
      ++frames;
      if (released && rowAtRest()) {
        resting = true;
        releaseToRest = std::max(releaseToRest, double(now - releasedAt) / 1e6);
      }
    });
    send(QPoint(), Qt::ScrollBegin);
    int sent = 0, direction = 1;
    double offset = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // 5 px an event, turning at the limits.
      if (offset <= -150) direction = -1;
      if (offset >= 150) direction = 1;
      send(QPoint(5 * direction, 0), Qt::ScrollUpdate);
      offset -= 5 * direction;
      ++sent;
    });
    tick.start(8);  // 120 events a second
    waitUntil([&] { return sent >= 600; }, 60000);
    tick.stop();
    while (offset > 40 || offset < -40) {
      const int d = offset > 0 ? 5 : -5;
      send(QPoint(d, 0), Qt::ScrollUpdate);
      offset -= d;
    }
    releasedAt = clock.nsecsElapsed();
    send(QPoint(), Qt::ScrollEnd);
    released = true;
    waitUntil([&] { return resting; }, 2000);
    QObject::disconnect(conn);
    wait(500);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  state.counters["frames"] = frames;
  state.counters["interval_p50_ms"] = percentile(intervals, 0.5);
  state.counters["interval_p95_ms"] = percentile(intervals, 0.95);
  state.counters["interval_max_ms"] = intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end());
  state.counters["over_16ms"] = double(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 16; }));
  state.counters["release_to_rest_ms"] = releaseToRest;
}

// ---- acting on mail in the list ---------------------------------------------

// Sends a mouse event to the window as the platform would.
void sendMouse(QQuickWindow *win, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, win->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(win, &e);
}

QPointF centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// Times from `act` to the first frame swapped after it: the GUI thread's work
// of the act itself (act_ms) and the whole until the frame is on screen.
struct ActTimes {
  std::vector<double> act, frame;
  void record(QQuickWindow *win, const std::function<void()> &act) {
    bool swapped = false;
    QElapsedTimer t;
    t.start();
    const auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] { swapped = true; });
    act();
    this->act.push_back(double(t.nsecsElapsed()) / 1e6);
    win->update();
    waitUntil([&] { return swapped; }, 30000);
    frame.push_back(double(t.nsecsElapsed()) / 1e6);
    QObject::disconnect(conn);
  }
  void report(benchmark::State &state) const {
    if (act.empty()) return;
    state.counters["act_p50_ms"] = percentile(act, 0.5);
    state.counters["act_p95_ms"] = percentile(act, 0.95);
    state.counters["to_frame_p50_ms"] = percentile(frame, 0.5);
    state.counters["to_frame_p95_ms"] = percentile(frame, 0.95);
    state.counters["to_frame_max_ms"] = *std::max_element(frame.begin(), frame.end());
  }
};

QObject *popupNamed(MainWindow &w, const char *name) {
  return w.window()->findChild<QObject *>(QString::fromLatin1(name));
}

// A refresh on a revision in the greeting layout: the header with the
// toolbar, the inbox filter's badge and today's meetings (six invitations
// stored for today) rebuilt beside the rows. Timed as RefreshOnRevision.
void RefreshWithToolbarBadgeAndMeetings(benchmark::State &state) {
  MainWindow &w = shownWindow();
  static bool stored = false;
  if (!stored) {
    stored = true;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 6; ++i) {
      MailMessage m = w.state().model().rows().value(10 + i);
      m.id = QString("bench-meeting-%1").arg(i);
      m.uid = 800000 + i;
      m.messageID = "<" + m.id + "@example.org>";
      m.threadID = m.id;
      const QDateTime start(today, QTime(8 + 2 * i, 0));
      m.calendarInvite = QString("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:Meeting %2\r\n"
                                 "DTSTART:%3\r\nDTEND:%4\r\nLOCATION:https://meet.example.org/%2\r\nEND:VEVENT\r\n"
                                 "END:VCALENDAR\r\n")
                             .arg(m.id)
                             .arg(i)
                             .arg(start.toString("yyyyMMdd'T'HHmmss"), start.addSecs(1800).toString("yyyyMMdd'T'HHmmss"));
      MailStore::shared().upsertMessages(m);
      MailStore::LoadedBody body;
      body.text = "invitation";
      body.invite = m.calendarInvite;
      body.fullText = "invitation";
      MailStore::shared().storeLoadedBody(m.id, body);
    }
  }
  Prefs::shared().setSmartInbox(true);
  Prefs::shared().setLayout(MailLayout::today);
  AppState::shared().setMailbox(Mailbox::important());
  wait(500);
  World &world = ::world();
  world.revisionMs.clear();
  world.queryMs.clear();
  int step = 0;
  const KeptPages &kept = MailEngine::shared().keptPages();
  const qint64 spliced = kept.spliced(), full = kept.readInFull();
  std::vector<double> invitationsMs, badgeMs, storeCounts, sharedCounts;
  const auto countReads = [] {
    qint64 n = 0;
    for (const qint64 reads : MailEngine::shared().countMemo().allReads()) n += reads;
    return n;
  };
  for (auto _ : state) {
    changeShownRows(w, step++);
    const size_t before = world.revisionMs.size();
    const qint64 reads = countReads();
    const qint64 hits = MailEngine::shared().countMemo().hits();
    MailEngine::shared().scheduleChange();
    waitUntil([&] { return world.revisionMs.size() != before; }, 5000);
    state.SetIterationTime(world.revisionMs.empty() ? 0 : world.revisionMs.back() / 1000);
    storeCounts.push_back(double(countReads() - reads));
    sharedCounts.push_back(double(MailEngine::shared().countMemo().hits() - hits));
    wait(20);
    // Two reads of the step again, each on its own (not timed above): the
    // invitations behind the meeting cards and the chip, and the badge's count.
    QElapsedTimer q;
    q.start();
    benchmark::DoNotOptimize(MailEngine::shared().invitations(std::nullopt));
    invitationsMs.push_back(double(q.nsecsElapsed()) / 1e6);
    if (const std::optional<Mailbox> counted = ListLogic::inboxFilterBadgeMailbox(AppState::shared().mailbox())) {
      q.start();
      benchmark::DoNotOptimize(MailEngine::shared().count(*counted, true, AppState::shared().accountFilter()));
      badgeMs.push_back(double(q.nsecsElapsed()) / 1e6);
    }
  }
  state.counters["invitations_p50_ms"] = percentile(invitationsMs, 0.5);
  state.counters["badge_p50_ms"] = percentile(badgeMs, 0.5);
  // Per revision: counts read from the store, and asks the engine answered
  // from what an earlier listener of the same revision read.
  state.counters["store_counts_p50"] = percentile(storeCounts, 0.5);
  state.counters["shared_counts_p50"] = percentile(sharedCounts, 0.5);
  state.counters["pages_updated"] = double(kept.spliced() - spliced);
  state.counters["pages_read_in_full"] = double(kept.readInFull() - full);
  QQuickItem *badge = findIn(w.window()->contentItem(), QStringLiteral("inboxFilterBadge"));
  state.counters["rows"] = w.state().model().count();
  state.counters["meeting_cards"] = [&] {
    int n = 0;
    std::function<void(QQuickItem *)> count = [&](QQuickItem *i) {
      if (i->objectName() == QLatin1String("meetingCard") && i->isVisible()) ++n;
      for (QQuickItem *k : i->childItems()) count(k);
    };
    count(w.window()->contentItem());
    return n;
  }();
  state.counters["badge_shown"] = badge ? 1 : 0;
  const auto &v = world.revisionMs;
  if (!v.empty()) {
    state.counters["p50_ms"] = percentile(v, 0.5);
    state.counters["p95_ms"] = percentile(v, 0.95);
    state.counters["max_ms"] = *std::max_element(v.begin(), v.end());
    reportByChange(state, v);
  }
  AppState::shared().setMailbox(Mailbox::allInboxes());
  Prefs::shared().setLayout(MailLayout::panels);
  wait(300);
}

// The inbox filter's menu opened by a click, its seven items counted as it
// opens, then closed; filter_items_* times the counting alone.
void FilterMenuOpen(benchmark::State &state) {
  MainWindow &w = shownWindow();
  QQuickWindow *win = w.window();
  Prefs::shared().setSmartInbox(true);
  Prefs::shared().setLayout(MailLayout::panels);
  AppState::shared().setMailbox(Mailbox::important());
  wait(500);
  QQuickItem *filter = findIn(win->contentItem(), QStringLiteral("inboxFilter"));
  QObject *menu = popupNamed(w, "inboxFilterMenu");
  if (!filter || !menu) {
    state.SkipWithError("no inbox filter");
    return;
  }
  ActTimes times;
  for (auto _ : state) {
    const QPointF at = centreOf(filter);
    times.record(win, [&] {
      sendMouse(win, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      sendMouse(win, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    });
    state.SetIterationTime(times.frame.back() / 1000);
    if (!menu->property("visible").toBool()) {
      state.SkipWithError("the menu did not open");
      break;
    }
    QMetaObject::invokeMethod(menu, "close");
    wait(400);
  }
  times.report(state);
  // The counting of the items on its own, through the same call the menu makes.
  std::vector<double> items;
  const QList<ListToolbarModel *> toolbars = win->findChildren<ListToolbarModel *>();
  for (int i = 0; !toolbars.isEmpty() && i < 20; ++i) {
    QElapsedTimer t;
    t.start();
    const QVariantList out = toolbars.first()->filterItems();
    items.push_back(double(t.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(out);
  }
  if (!items.empty()) state.counters["filter_items_p50_ms"] = percentile(items, 0.5);
  AppState::shared().setMailbox(Mailbox::allInboxes());
  wait(300);
}

// The label picker opened for 50 conversations with 40 stored labels, to
// its first frame, then closed.
void LabelPickerOpen(benchmark::State &state) {
  MainWindow &w = shownWindow();
  QQuickWindow *win = w.window();
  static bool stored = false;
  if (!stored) {
    stored = true;
    for (int i = 0; i < 40; ++i) MailStore::shared().putLabel(QString("Label %1").arg(i, 2, 10, QChar('0')), "#3478f6");
  }
  wait(300);
  const QList<MailMessage> rows = w.state().model().rows().mid(0, 50);
  QObject *picker = popupNamed(w, "labelPicker");
  if (rows.size() < 50 || !picker) {
    state.SkipWithError("no rows or no picker");
    return;
  }
  ActTimes times;
  for (auto _ : state) {
    times.record(win, [&] { AppState::shared().setLabelTarget(rows); });
    state.SetIterationTime(times.frame.back() / 1000);
    if (!picker->property("visible").toBool()) {
      state.SkipWithError("the picker did not open");
      break;
    }
    AppState::shared().setLabelTarget(std::nullopt);
    wait(400);
  }
  times.report(state);
  state.counters["targets"] = rows.size();
  state.counters["labels"] = MailStore::shared().labels().size();
}

// One keystroke in the move picker's field over 600 folders of the target's
// account, typed and erased in turn; to its frame.
void MovePickerKeystroke(benchmark::State &state) {
  MainWindow &w = shownWindow();
  QQuickWindow *win = w.window();
  const MailMessage target = w.state().model().rows().value(0);
  static bool stored = false;
  if (!stored) {
    stored = true;
    const int existing = int(MailStore::shared().folders(target.account).size());
    for (int i = existing; i < 600; ++i) {
      MailFolder f;
      f.account = target.account;
      f.path = QString("Projects/Area %1/Folder %2").arg(i / 25).arg(i);
      f.name = QString("Folder %1").arg(i);
      f.delimiter = QStringLiteral("/");
      MailStore::shared().upsertFolder(f);
    }
  }
  QObject *picker = popupNamed(w, "movePicker");
  if (!picker) {
    state.SkipWithError("no picker");
    return;
  }
  AppState::shared().setMoveTarget(QList<MailMessage>{target});
  waitUntil([&] { return picker->property("opened").toBool(); }, 5000);
  wait(300);
  QQuickItem *field = findIn(win->contentItem(), QStringLiteral("moveQuery"));
  if (!field) {
    state.SkipWithError("no field");
    return;
  }
  field->forceActiveFocus();
  const QString word = QStringLiteral("folder 3");
  ActTimes times;
  int typed = 0;
  for (auto _ : state) {
    // Each iteration types the word and erases it: 16 keystrokes.
    for (int i = 0; i < word.size() * 2; ++i) {
      const bool erase = i >= word.size();
      const QChar c = erase ? QChar() : word[i];
      const int key = erase ? Qt::Key_Backspace
                      : c == ' ' ? Qt::Key_Space
                      : c.isDigit() ? Qt::Key_0 + c.digitValue()
                                    : Qt::Key_A + (c.unicode() - 'a');
      const QString text = erase ? QString() : QString(c);
      times.record(win, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(win, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(win, &release);
      });
      ++typed;
    }
    state.SetIterationTime(times.frame.back() / 1000);
  }
  times.report(state);
  // The narrowing alone, as one keystroke runs it.
  std::vector<double> narrowMs;
  const QList<MailFolder> all = MailStore::shared().folders(target.account);
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(ListLogic::moveFolders(all, {target}, word.left(1 + i % word.size())));
    narrowMs.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  state.counters["narrow_p50_ms"] = percentile(narrowMs, 0.5);
  state.counters["keystrokes"] = typed;
  state.counters["folders"] = MailStore::shared().folders(target.account).size();
  AppState::shared().setMoveTarget(std::nullopt);
  wait(300);
}

// The pointer over the list while 400 rows pass under it, a row a frame,
// each hovered in turn (its details give way to the hover buttons);
// frame-to-frame intervals from frameSwapped.
void Hover400Rows(benchmark::State &state) {
  MainWindow &w = shownWindow();
  QQuickWindow *win = w.window();
  Prefs::shared().setLayout(MailLayout::panels);
  AppState::shared().setMailbox(Mailbox::allInboxes());
  wait(500);
  QQuickItem *list = findIn(win->contentItem(), QStringLiteral("messageListView"));
  if (!list) {
    state.SkipWithError("no list");
    return;
  }
  QQuickItem *first = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
  const double pitch = first ? first->height() + list->property("spacing").toDouble() : 60;
  std::vector<double> intervals;
  int frames = 0, hovered = 0;
  for (auto _ : state) {
    list->setProperty("contentY", list->property("originY").toDouble());
    wait(300);
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    int passed = 0;
    bool done = false;
    auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, list, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (last >= 0) intervals.push_back(double(now - last) / 1e6);
      last = now;
      ++frames;
      if (passed >= 400 || list->property("atYEnd").toBool()) {
        done = true;
        return;
      }
      list->setProperty("contentY", list->property("contentY").toDouble() + pitch);
      // A small move too, as a hand on a mouse makes.
      sendMouse(win, QEvent::MouseMove, at + QPointF(passed % 2, 0), Qt::NoButton, Qt::NoButton);
      ++passed;
    }, Qt::QueuedConnection);
    win->update();
    waitUntil([&] { return done; }, 120000);
    QObject::disconnect(conn);
    hovered += passed;
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  state.counters["rows_hovered"] = hovered;
  state.counters["frames"] = frames;
  state.counters["interval_p50_ms"] = percentile(intervals, 0.5);
  state.counters["interval_p95_ms"] = percentile(intervals, 0.95);
  state.counters["interval_max_ms"] = intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end());
  state.counters["over_16ms"] = double(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 16; }));
}

void IdleFrames(benchmark::State &state) {
  shownWindow();
  World &world = ::world();
  wait(1000);
  for (auto _ : state) {
    const int before = world.frames;
    QElapsedTimer t;
    t.start();
    wait(10000);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    state.counters["frames_in_10s"] = world.frames - before;
  }
}

BENCHMARK(StartRealProgram)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrameInProcess)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshOnRevision)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Scroll400Rows)
    ->ArgNames({"px_per_frame", "wide"})
    ->Args({0, 0})
    ->Args({30, 0})
    ->Args({90, 0})
    ->Args({30, 1})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SwipeAtTouchpadRate)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshWithToolbarBadgeAndMeetings)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FilterMenuOpen)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LabelPickerOpen)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MovePickerKeystroke)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Hover400Rows)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(IdleFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QStringLiteral("?");
}

}  // namespace

void releasePopoverBench();

// The shown main window on the fixture, for the popover's runs (popover.cpp).
namespace quirn::bench {
MainWindow &windowOnFixture() { return shownWindow(); }
QString freshFixtureData(const QString &name) { return freshDataFolder(name); }
QString freshBenchFolder(const QString &name) { return freshFolder(name); }
}  // namespace quirn::bench

int main(int argc, char **argv) {
  // Every frame on the GUI thread, so frame times are the GUI thread's.
  qputenv("QSG_RENDER_LOOP", "basic");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QByteArray runtime = QDir::tempPath().toUtf8() + "/quirn-bench-runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
  }
  QGuiApplication app(argc, argv);
  // As the program draws: the software renderer where OpenGL is on the processor.
  const QString drawing = quirn::chooseSceneGraph().reason;
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("loadavg_at_start", loadAverage().toStdString());
  benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
  benchmark::AddCustomContext("drawing", drawing.toStdString());
  benchmark::RunSpecifiedBenchmarks();
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  releasePopoverBench();
  theWorld.reset();
  benchmark::Shutdown();
  return 0;
}
