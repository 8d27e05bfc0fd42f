// The Ask page and sheets of the main window on the generated 100,000-message,
// 4-account fixture, on an X server (run it under xvfb-run; the basic render
// loop draws and swaps every frame on the GUI thread). A loopback stand-in of
// an Ollama server answers at once. Printed:
//   - Return: 100 questions typed into the page, each Return to the first
//     swapped frame that shows it (the key's handler runs askMail's queries
//     first; their own time is printed apart; keyToAsking is the key to
//     the page turning busy, just before them), and the frame-to-frame
//     intervals from each Return until its answer is drawn; for those over
//     66 ms, the GUI thread's processor time in them and its preemptions;
//   - memory: resident size before the first and after the 100th turn, each
//     answer citing the 25 messages sent;
//   - scroll: the 100-turn conversation scrolled to its top and back down,
//     30 px a frame; frame-to-frame intervals, and for those over 16 ms the
//     same as above;
//   - idle: frames swapped in 10 s once talking and the spinner have ended,
//     with the mascots as they are (active window, another window active) and
//     with every mascot still (not animated);
//   - sheets: showAsk and showSummary to the first swapped frame showing the
//     sheet, 10 each.
// The machine's load average is printed at the start and the end.

#include "ai/ai_client.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/ask/ask_home_model.h"
#include "ui/list/main_window.h"
#include "ui/theme/scene_graph.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)

using namespace quirn;

namespace {

void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

void everyItem(QQuickItem *root, const std::function<void(QQuickItem *)> &f) {
  f(root);
  for (QQuickItem *child : root->childItems()) everyItem(child, f);
}

double residentMB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return QString::fromLatin1(f.readAll()).section(' ', 1, 1).toDouble() * 4096 / (1024 * 1024);
}

// What the resident size is made of: anonymous pages (the heap, textures
// drawn on the processor), pages of files (libraries' code touched for the
// first time, fonts, compiled QML) and the bytes malloc has handed out and
// not taken back, SQLite's among them. A growth of pages of files is code
// paged in once, not memory a turn keeps.
// Without a page cache buffer of its own, SQLite's page caches all
// "overflow" to its malloc.
double sqlitePageCachesMB() {
  sqlite3_int64 pageCache = 0, highest = 0;
  sqlite3_status64(SQLITE_STATUS_PAGECACHE_OVERFLOW, &pageCache, &highest, 0);
  return double(pageCache) / (1024 * 1024);
}

QString residentParts() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  double anon = 0, file = 0;
  for (const QByteArray &line : f.readAll().split('\n')) {
    if (line.startsWith("RssAnon:")) anon = line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024;
    if (line.startsWith("RssFile:")) file = line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024;
  }
  const struct mallinfo2 heap = mallinfo2();
  return QString::asprintf("anonymous %.1f, files %.1f, malloc in use %.1f MB, of it SQLite's %.1f (page caches %.1f)",
                           anon, file, double(heap.uordblks + heap.hblkhd) / (1024 * 1024),
                           double(sqlite3_memory_used()) / (1024 * 1024), sqlitePageCachesMB());
}

// Answers every POST of the Ollama chat interface at once, with an answer
// citing the first of the messages sent.
class StandInOllama : public QObject {
public:
  StandInOllama() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  int requests = 0;

private:
  void serve(QTcpSocket *s) {
    QByteArray &buffer = pending_[s];
    buffer += s->readAll();
    for (;;) {
      const qsizetype end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      qsizetype length = 0;
      for (const QByteArray &line : buffer.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      if (buffer.size() < end + 4 + length) return;
      buffer.remove(0, end + 4 + length);
      ++requests;
      const QByteArray body = QJsonDocument(QJsonObject{
          {"message", QJsonObject{{"role", "assistant"}, {"content", "The newest of these answers it [1]."}}}})
                                  .toJson(QJsonDocument::Compact);
      s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
  }
  QTcpServer server_;
  QHash<QTcpSocket *, QByteArray> pending_;
};

void pressReturn(QQuickWindow *win) { QTest::keyClick(win, Qt::Key_Return); }

struct Frames {
  QElapsedTimer clock;
  std::vector<qint64> at;  // ns since clock start, every swapped frame
  std::vector<bench::ThreadTime> work;  // the GUI thread's, at each swapped frame
  void swapped() {
    at.push_back(clock.nsecsElapsed());
    work.push_back(bench::ThreadTime::now());
  }
  // A stretch of frames: from a moment (a key, a pass's start) to another.
  struct Span {
    qint64 from, to;
    bench::ThreadTime start;  // the GUI thread's at `from`
  };
  Span startSpan() const { return {clock.nsecsElapsed(), -1, bench::ThreadTime::now()}; }
  // The frame intervals over `bound` ms in the spans, as intervalsBetween
  // counts them (the first from the span's start), with the GUI thread's
  // processor time and preemptions in each. Listed one by one up to `listed`,
  // then counted: in how many the thread's own processor time fitted the
  // bound, so that the machine, not the work, made the interval long.
  void printSlow(const char *name, const std::vector<Span> &spans, double bound, int listed) const {
    int slow = 0, ownWorkWithin = 0;
    for (const Span &span : spans) {
      qint64 lastAt = span.from;
      bench::ThreadTime lastWork = span.start;
      for (std::size_t i = 0; i < at.size(); ++i) {
        if (at[i] < span.from) continue;
        if (at[i] > span.to) break;
        const double ms = double(at[i] - lastAt) / 1e6;
        const double cpu = work[i].cpuMsSince(lastWork);
        const long preempted = work[i].preemptedSince(lastWork);
        const long waited = work[i].waitedSince(lastWork);
        lastAt = at[i];
        lastWork = work[i];
        if (ms <= bound) continue;
        ++slow;
        ownWorkWithin += cpu <= bound ? 1 : 0;
        if (slow <= listed)
          std::printf("  slow %-7s %7.1f ms: GUI thread on the processor %6.1f ms, preempted %ld times, waited %ld\n",
                      name, ms, cpu, preempted, waited);
      }
    }
    std::printf("  %s: %d intervals over %.0f ms; in %d of them the GUI thread's own processor time fitted %.0f ms\n",
                name, slow, bound, ownWorkWithin, bound);
  }
  int since(qint64 t) const {
    return int(std::count_if(at.begin(), at.end(), [t](qint64 v) { return v >= t; }));
  }
  std::vector<double> intervalsBetween(qint64 from, qint64 to) const {
    std::vector<double> out;
    qint64 last = from;
    for (qint64 v : at) {
      if (v < from) continue;
      if (v > to) break;
      out.push_back(double(v - last) / 1e6);
      last = v;
    }
    return out;
  }
};

void printIntervals(const char *name, const std::vector<double> &v, double bound) {
  if (v.empty()) {
    std::printf("%-12s no frames\n", name);
    return;
  }
  const double max = *std::max_element(v.begin(), v.end());
  const auto over = std::count_if(v.begin(), v.end(), [bound](double x) { return x > bound; });
  std::printf("%-12s n=%-5zu median %8.3f ms   p95 %8.3f ms   max %8.3f ms   over %.0f ms: %td\n", name, v.size(),
              bench::percentile(v, 0.5), bench::percentile(v, 0.95), max, bound, over);
}

int fail(const char *what) {
  std::fprintf(stderr, "bench_ask: %s\n", what);
  return 1;
}

int run() {
  fixture::Options o;
  o.messages = 100000;
  o.accounts = 4;
  if (bench::engineOnFixture(QStringLiteral("ask"), QStringLiteral("window-100000-4"), o).isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  StandInOllama ollama;
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setTextScale(1.0);
  Prefs::shared().setAiProvider(AIProvider::ollama);
  Prefs::shared().setAiBaseURL(QString("http://127.0.0.1:%1").arg(ollama.port()));
  AppState::shared().setMailbox(Mailbox::allInboxes());
  AppState::shared().setSelection({});

  MainWindow window(AppState::shared(), MailEngine::shared(), Prefs::shared());
  if (!window.open()) return fail("the window did not load");
  QQuickWindow *win = window.window();
  Frames frames;
  frames.clock.start();
  QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] { frames.swapped(); });
  win->resize(1320, 840);
  win->show();
  win->requestActivate();
  if (!waitUntil([&] { return !frames.at.empty(); }, 60000)) return fail("no first frame");
  wait(1000);
  QQuickItem *page = findIn(win->contentItem(), QStringLiteral("askHome"));
  AskHomeModel *chat = page ? qobject_cast<AskHomeModel *>(page->property("chat").value<QObject *>()) : nullptr;
  if (!chat) {
    std::fprintf(stderr, "no Ask page\n");
    return 1;
  }
  std::printf("window active: %d\n", win->isActive() ? 1 : 0);

  // ---- 100 questions ----------------------------------------------------------
  const QStringList words = fixture::searchWords();
  std::vector<double> toDrawn, handler, queries, asking, submitted;
  // When the page turns busy: the turn is added and askMail is about to
  // run its queries (timed apart below).
  qint64 busyAt = 0;
  QObject::connect(chat, &AskHomeModel::busyChanged, chat, [&] {
    if (chat->busy()) busyAt = frames.clock.nsecsElapsed();
  });
  std::vector<int> sourceCounts;
  std::vector<Frames::Span> askingSpans;
  const double before = residentMB();
  const double cachesBefore = sqlitePageCachesMB();
  std::fprintf(stderr, "before the first turn: resident %.1f MB (%s)\n", before, qPrintable(residentParts()));
  double atTen = before;
  // Fewer turns for a quick look (the figures above are for 100).
  const int turnsAsked = qEnvironmentVariableIsSet("QUIRN_BENCH_ASK_TURNS")
                             ? qEnvironmentVariableIntValue("QUIRN_BENCH_ASK_TURNS")
                             : 100;
  for (int i = 0; i < turnsAsked; ++i) {
    const QString question = QString("Which mail says %1 or %2?").arg(words.value(i % words.size()),
                                                                      words.value((i * 7 + 3) % words.size()));
    QQuickItem *field = findIn(win->contentItem(), QStringLiteral("askInput"));
    if (!field) return fail("no input field");
    field->forceActiveFocus();
    field->setProperty("text", question);
    wait(30);
    Frames::Span span = frames.startSpan();
    const qint64 t0 = span.from;
    busyAt = 0;
    pressReturn(win);
    const qint64 t1 = frames.clock.nsecsElapsed();
    handler.push_back(double(t1 - t0) / 1e6);
    if (busyAt) submitted.push_back(double(busyAt - t0) / 1e6);
    if (chat->turnCount() != i + 1) {
      std::fprintf(stderr, "turns %d, field \"%s\", focused %d\n", chat->turnCount(),
                   qPrintable(field->property("text").toString()), field->hasActiveFocus() ? 1 : 0);
      return fail("Return asked nothing");
    }
    if (!waitUntil([&] { return frames.since(t0) > 0; }, 10000)) return fail("no frame after Return");
    // The key's handler (askMail's queries and the request) runs before any
    // frame: the first frame swapped after the key shows the question.
    toDrawn.push_back(double(*std::find_if(frames.at.begin(), frames.at.end(), [t0](qint64 v) { return v >= t0; }) - t0) / 1e6);
    // From Return to the answer drawn; the talking time that holds busy
    // after it is not part of asking.
    if (!waitUntil([&] { return chat->turns().value(i).answer.has_value() || chat->turns().value(i).error; }, 60000))
      return fail("no answer");
    const qint64 t2 = frames.clock.nsecsElapsed();
    if (!waitUntil([&] { return frames.since(t2) > 0; }, 10000)) return fail("no frame after the answer");
    const std::vector<double> v = frames.intervalsBetween(t0, frames.clock.nsecsElapsed());
    asking.insert(asking.end(), v.begin(), v.end());
    span.to = frames.clock.nsecsElapsed();
    askingSpans.push_back(span);
    if (!waitUntil([&] { return !chat->busy(); }, 60000)) return fail("still busy");
    if ((i + 1) % 10 == 0 || i < 10) std::fprintf(stderr, "%d turns, resident %.1f MB (%s)\n", i + 1, residentMB(), qPrintable(residentParts()));
    if (i + 1 == 10) atTen = residentMB();
    // askMail's own queries, again on their own.
    QElapsedTimer q;
    q.start();
    const int sent = int(AIClient::shared().askMailCandidates(question).size());
    queries.push_back(double(q.nsecsElapsed()) / 1e6);
    // The messages each answer cites (the page lists the first four).
    sourceCounts.push_back(sent);
  }
  wait(500);
  const double after = residentMB();
  std::printf("turns: %d, sources sent and cited per answer: min %d max %d, requests %d\n", chat->turnCount(),
              *std::min_element(sourceCounts.begin(), sourceCounts.end()),
              *std::max_element(sourceCounts.begin(), sourceCounts.end()), ollama.requests);
  bench::report("askQueries", queries);
  bench::report("keyToAsking", submitted);
  bench::report("keyClick", handler);
  bench::report("returnDrawn", toDrawn);
  printIntervals("asking", asking, 66);
  frames.printSlow("asking", askingSpans, 66, 10);
  std::printf("memory: %.1f MB before, %.1f MB after %d turns: growth %.1f MB (%.1f MB from the 10th turn on)\n",
              before, after, turnsAsked, after - before, after - atTen);
  // The store's connection keeps the pages askMail's searches read, up to
  // the ceiling the engine sets for the lists; that share is the store's.
  std::printf("memory: of the growth, SQLite's page caches %.1f MB; the rest %.1f MB\n",
              sqlitePageCachesMB() - cachesBefore, after - before - (sqlitePageCachesMB() - cachesBefore));

  // ---- scrolling 100 turns --------------------------------------------------
  QQuickItem *list = findIn(win->contentItem(), QStringLiteral("askTurns"));
  if (!list) return fail("no turn list");
  std::vector<double> scroll;
  std::vector<Frames::Span> scrollSpans;
  // The GUI thread's own time from one scroll step to the next, apart for
  // the steps in which turns were made (a turn coming near the view) and
  // the others, so that a slow frame's own work is told by what it did.
  std::vector<double> ownMaking, ownOther;
  // A turn is made, or a pooled one taken up again for another turn (it
  // then shows under another name); pooled turns are hidden.
  int turnsMade = 0;
  QHash<QQuickItem *, QString> turnsSeen;
  auto madeTurns = [&] {
    int made = 0;
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    if (!content) return 0;
    QHash<QQuickItem *, QString> now;
    for (QQuickItem *item : content->childItems()) {
      if (!item->isVisible() || !item->objectName().startsWith(QLatin1String("turn:"))) continue;
      now.insert(item, item->objectName());
      made += turnsSeen.value(item) == item->objectName() ? 0 : 1;
    }
    turnsSeen = now;
    return made;
  };
  madeTurns();
  for (int pass = 0; pass < 2; ++pass) {
    Frames::Span span = frames.startSpan();
    bool up = true, done = false;
    qint64 last = -1;
    bench::ThreadTime lastWork = bench::ThreadTime::now();
    auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, list, [&] {
      const qint64 now = frames.clock.nsecsElapsed();
      const bench::ThreadTime work = bench::ThreadTime::now();
      const int made = madeTurns();
      if (last >= 0) {
        scroll.push_back(double(now - last) / 1e6);
        (made > 0 ? ownMaking : ownOther).push_back(work.cpuMsSince(lastWork));
        turnsMade += made;
      }
      last = now;
      lastWork = work;
      const double y = list->property("contentY").toDouble();
      if (up && list->property("atYBeginning").toBool()) up = false;
      if (!up && list->property("atYEnd").toBool()) {
        done = true;
        return;
      }
      list->setProperty("contentY", up ? y - 30 : y + 30);
    }, Qt::QueuedConnection);
    win->update();
    waitUntil([&] { return done; }, 300000);
    QObject::disconnect(conn);
    span.to = frames.clock.nsecsElapsed();
    scrollSpans.push_back(span);
    wait(300);
  }
  printIntervals("scroll", scroll, 16);
  frames.printSlow("scroll", scrollSpans, 16, 5);
  auto own = [](const char *name, const std::vector<double> &v) {
    if (v.empty()) return std::printf("  %s: none\n", name), void();
    const auto over = std::count_if(v.begin(), v.end(), [](double x) { return x > 16; });
    std::printf("  %-36s n=%-5zu GUI thread's own time median %6.2f  p95 %6.2f  max %6.2f ms, over 16 ms: %td\n", name,
                v.size(), bench::percentile(v, 0.5), bench::percentile(v, 0.95),
                *std::max_element(v.begin(), v.end()), over);
  };
  std::printf("scroll steps: %d turns made or reused\n", turnsMade);
  own("steps in which turns were made/reused", ownMaking);
  own("steps in which none was", ownOther);

  // ---- an untouched page ---------------------------------------------------------
  wait(5000);  // any talking ended long ago; the glide too
  auto idle = [&](const char *name) {
    const qint64 t = frames.clock.nsecsElapsed();
    wait(10000);
    int ticking = 0, mascots = 0;
    everyItem(win->contentItem(), [&](QQuickItem *item) {
      if (!QByteArray(item->metaObject()->className()).startsWith("QuirnMascot")) return;
      ++mascots;
      if (QObject *ticks = item->findChild<QObject *>(QStringLiteral("mascotTicks")))
        ticking += ticks->property("running").toBool() ? 1 : 0;
    });
    std::printf("%-42s %4d frames in 10 s (window active: %d; mascots %d, their timers running %d)\n", name,
                frames.since(t), win->isActive() ? 1 : 0, mascots, ticking);
  };
  idle("conversation, mascots animated");
  QQuickWindow other;
  other.resize(80, 80);
  other.show();
  other.requestActivate();
  wait(1000);
  idle("conversation, another window active");
  other.hide();
  win->requestActivate();
  wait(1000);
  // Not animated, then shown again: a script already running keeps its
  // loop when only `animated` changes, and starts none when it appears.
  auto still = [&] {
    everyItem(win->contentItem(), [](QQuickItem *item) {
      if (!QByteArray(item->metaObject()->className()).startsWith("QuirnMascot")) return;
      item->setProperty("animated", false);
      if (!item->isVisible()) return;
      item->setVisible(false);
      item->setVisible(true);
    });
  };
  still();
  wait(1000);
  idle("conversation, mascots still");
  chat->newChat();
  wait(1000);
  still();
  wait(1000);
  idle("empty page, mascot still");
  findIn(win->contentItem(), QStringLiteral("messageListView"))->forceActiveFocus();
  wait(1000);
  idle("empty page, mascot still, field unfocused");

  // ---- the sheets' first frames -------------------------------------------------
  auto sheet = [&](const char *name, const QString &shownItem, const std::function<void(bool)> &show) {
    std::vector<double> v;
    for (int i = 0; i < 10; ++i) {
      const qint64 t0 = frames.clock.nsecsElapsed();
      show(true);
      if (!waitUntil([&] { return findIn(win->contentItem(), shownItem) != nullptr; }, 10000)) return;
      const qint64 t1 = frames.clock.nsecsElapsed();
      if (!waitUntil([&] { return frames.since(t1) > 0; }, 10000)) return;
      v.push_back(double(*std::find_if(frames.at.begin(), frames.at.end(), [t1](qint64 x) { return x >= t1; }) - t0) / 1e6);
      wait(600);
      show(false);
      waitUntil([&] { return findIn(win->contentItem(), shownItem) == nullptr; }, 10000);
      wait(400);
    }
    bench::report(name, v);
  };
  sheet("showAsk", QStringLiteral("sheetQuestion"), [](bool on) { AppState::shared().setShowAsk(on); });
  sheet("showSummary", QStringLiteral("summaryDone"), [](bool on) { AppState::shared().setShowSummary(on); });
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Every frame on the GUI thread, so frame times are the GUI thread's.
  qputenv("QSG_RENDER_LOOP", "basic");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  bench::prepareEnvironment();
  // SQLite's share of the memory is printed, so its statistics stay on:
  // SQLite is started with them before the store could turn them off.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
  sqlite3_initialize();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QGuiApplication app(argc, argv);
  // As the program draws: the software renderer where OpenGL is on the processor.
  std::printf("drawing: %s\n", qPrintable(quirn::chooseSceneGraph().reason));
  std::printf("load average at the start: %s; platform %s\n", qPrintable(bench::loadAverage()),
              qPrintable(QGuiApplication::platformName()));
  const int rc = run();
  std::printf("load average at the end: %s\n", qPrintable(bench::loadAverage()));
  return rc;
}
