// The attachments view on the generated 100,000-message, 3-account fixture:
//   - typing: each keystroke typed into the search field of a real window
//     (offscreen, software renderer), from the key to the frame that shows
//     it, GUI thread; and the longest frame seen while typing, with the GUI
//     thread's processor time in each frame over 16 ms;
//   - open25: Open of a cached 25 MB message (one large attachment) through
//     the real synchronisation's raw-message cache, from the click to the
//     copy handed to the desktop, with the peak memory it took.
// Prints median, p95 and max, the peak, and the machine's load average.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "platform/system_opener.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"
#include "ui/dashboards/attachments_model.h"
#include "ui/thread/message_web_profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QtWebEngineQuick>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnDashboardsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)

using namespace quirn;
using bench::loadAverage;
using bench::percentile;
using bench::report;

namespace {

QQuickItem *findIn(QQuickItem *item, const QString &name) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem *child : item->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

// Resident and peak resident memory of this process, in kB.
qint64 statusKB(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Makes the peak resident figure start again from the current one.
bool resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// A message of about `size` bytes whose one attachment carries almost all
// of it, base64 in 76-column lines.
QByteArray largeMessage(qsizetype size) {
  QByteArray data((size / 4) * 3, Qt::Uninitialized);
  QRandomGenerator gen(7);
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(gen.bounded(256));
  QByteArray b64 = data.toBase64();
  QByteArray lines;
  lines.reserve(b64.size() + b64.size() / 38);
  for (qsizetype i = 0; i < b64.size(); i += 76) lines += b64.mid(i, 76) + "\r\n";
  return "From: Carol <carol@example.org>\r\nTo: ann@example.com\r\nSubject: The big file\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n"
         "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"big.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         lines + "--b--\r\n";
}

}  // namespace

int main(int argc, char **argv) {
  bench::prepareEnvironment();
  // The view's module builds on the main window's, which shows mail in the
  // web engine: set up before the application object, as the program does.
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  QGuiApplication application(argc, argv);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 3;
  const QString db = bench::engineOnFixture(QStringLiteral("attachments"), QStringLiteral("cleanup-100000-3"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  MailEngine &engine = MailEngine::shared();
  std::printf("load average at the start: %s\n", qPrintable(loadAverage()));

  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nimport Quirn.Dashboards\nAttachmentsView {}\n", QUrl("qrc:/bench-attachments.qml"));
  auto *root = qobject_cast<QQuickItem *>(component.create());
  if (!root) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  QQuickWindow window;
  root->setParentItem(window.contentItem());
  root->setParent(&window);
  window.resize(1100, 760);
  root->setSize(QSizeF(1100, 760));
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  auto *files = root->property("files").value<AttachmentsModel *>();
  QTest::qWait(300);
  std::printf("files listed: %d\n", files->count());

  // Typing: each key, then the frame that shows its result.
  QQuickItem *field = findIn(window.contentItem(), QStringLiteral("attachmentSearch"));
  if (!field) {
    std::fprintf(stderr, "no search field\n");
    return 1;
  }
  field->forceActiveFocus();
  QElapsedTimer clock;
  clock.start();
  qint64 frameStart = -1;
  std::vector<double> frames;
  QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window,
                   [&] { frameStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
    if (frameStart >= 0) frames.push_back(double(clock.nsecsElapsed() - frameStart) / 1e6);
    frameStart = -1;
  }, Qt::DirectConnection);
  // The whole frame: from the update request, through the polish step
  // where the grid lays out and binds its cards, to the swap.
  struct UpdateWatch : QObject {
    QElapsedTimer *clock;
    qint64 started = -1;
    bench::ThreadTime startedWork;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::UpdateRequest) {
        started = clock->nsecsElapsed();
        startedWork = bench::ThreadTime::now();
      }
      return false;
    }
  } watch;
  watch.clock = &clock;
  window.installEventFilter(&watch);
  std::vector<double> wholeFrames;
  // Whole frames over 16 ms, with the GUI thread's processor time in them
  // and its preemptions: within 16 ms of its own work, the machine made the
  // frame slow.
  struct SlowFrame {
    double ms, cpu;
    long preempted, waited;
  };
  std::vector<SlowFrame> slowFrames;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
    if (watch.started >= 0) {
      wholeFrames.push_back(double(clock.nsecsElapsed() - watch.started) / 1e6);
      const bench::ThreadTime now = bench::ThreadTime::now();
      if (wholeFrames.back() > 16.0)
        slowFrames.push_back({wholeFrames.back(), now.cpuMsSince(watch.startedWork),
                              now.preemptedSince(watch.startedWork), now.waitedSince(watch.startedWork)});
    }
    watch.started = -1;
  }, Qt::DirectConnection);
  QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
  std::vector<double> keys;
  std::vector<double> handled;
  // Within a key that changes the list: from the search set to the rows
  // told, the grid's answers to the row signals included. What a key takes
  // beyond it is a frame drawn before the key returned.
  std::vector<double> refilters;
  qint64 searchSet = -1;
  bool typing = false;
  QObject::connect(files, &AttachmentsModel::searchChanged, &window, [&] {
    if (typing) searchSet = clock.nsecsElapsed();
  }, Qt::DirectConnection);
  QObject::connect(files, &AttachmentsModel::rowsChanged, &window, [&] {
    if (searchSet >= 0) refilters.push_back(double(clock.nsecsElapsed() - searchSet) / 1e6);
    searchSet = -1;
  }, Qt::DirectConnection);
  // The slowest keys, with the rows before and after: what a key costs
  // follows how many cards move into view.
  struct Key {
    double ms;
    QString search;
    int before, after;
  };
  std::vector<Key> slowest;
  frames.clear();
  for (const QString &word : QStringList{"report", "invoice", "photo", "budget", "slides", "zz"}) {
    for (const QChar c : word) {
      swapped.clear();
      const int rowsBefore = files->count();
      const qint64 t = clock.nsecsElapsed();
      typing = true;
      searchSet = -1;
      QTest::keyClick(&window, c.toLatin1());
      typing = false;
      searchSet = -1;
      handled.push_back(double(clock.nsecsElapsed() - t) / 1e6);
      slowest.push_back({handled.back(), files->search(), rowsBefore, files->count()});
      // The key's frame: the view asks for one as the list changes.
      if (swapped.isEmpty() && !swapped.wait(5000)) continue;
      keys.push_back(double(clock.nsecsElapsed() - t) / 1e6);
    }
    for (int i = 0; i < word.size(); ++i) {
      QTest::keyClick(&window, Qt::Key_Backspace);
      swapped.wait(5000);
    }
  }
  std::printf("search after typing: \"%s\", %lld frames drawn\n", qPrintable(files->search()),
              qlonglong(frames.size()));
  report("keyhandled", handled);
  std::sort(slowest.begin(), slowest.end(), [](const Key &x, const Key &y) { return x.ms > y.ms; });
  for (std::size_t i = 0; i < std::min<std::size_t>(5, slowest.size()); ++i)
    std::printf("  slow key   %7.3f ms  \"%s\"  %d -> %d rows\n", slowest[i].ms, qPrintable(slowest[i].search),
                slowest[i].before, slowest[i].after);
  report("keyrefilter", refilters);
  report("key2frame", keys);
  std::printf("%-12s max %8.3f ms\n", "key2frame", percentile(keys, 1.0));
  report("frame", frames);
  std::printf("%-12s max %8.3f ms, over 16 ms: %lld\n", "frame", percentile(frames, 1.0),
              qlonglong(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; })));
  report("wholeframe", wholeFrames);
  std::printf("%-12s max %8.3f ms, over 16 ms: %lld\n", "wholeframe", percentile(wholeFrames, 1.0),
              qlonglong(std::count_if(wholeFrames.begin(), wholeFrames.end(), [](double ms) { return ms > 16.0; })));
  for (const SlowFrame &f : slowFrames)
    std::printf("  slow frame %7.1f ms: GUI thread on the processor %6.1f ms, preempted %ld times, waited %ld\n",
                f.ms, f.cpu, f.preempted, f.waited);
  std::printf("  wholeframe: %zu over 16 ms; in %lld of them the GUI thread's own processor time fitted 16 ms\n",
              slowFrames.size(),
              qlonglong(std::count_if(slowFrames.begin(), slowFrames.end(), [](const SlowFrame &f) { return f.cpu <= 16.0; })));
  window.removeEventFilter(&watch);

  // A cached 25 MB message, opened through the real synchronisation.
  const Account account = AccountStore::shared().accounts().first();
  const QByteArray raw = largeMessage(25 * 1024 * 1024);
  MailMessage m;
  m.id = QStringLiteral("bench-big");
  m.account = account.id;
  m.folder = QStringLiteral("INBOX");
  m.folderRole = FolderRole::inbox;
  m.uid = 7'000'000;
  m.messageID = QStringLiteral("<bench-big@example.org>");
  m.threadID = m.id;
  m.subject = QStringLiteral("The big file");
  m.from = Address{QStringLiteral("Carol"), QStringLiteral("carol@example.org")};
  m.date = QDateTime::currentDateTimeUtc();
  m.size = int(raw.size());
  if (!engine.store().upsertMessages(m)) return 1;
  MailStore::LoadedBody body;
  body.text = body.fullText = QStringLiteral("Attached.");
  body.hasAttachments = true;
  body.attachNames = QStringLiteral("big.bin");
  if (!engine.store().storeLoadedBody(m.id, body)) return 1;
  if (!RawMessageCache().write(m.id, raw)) {
    std::fprintf(stderr, "could not cache the message\n");
    return 1;
  }
  std::printf("cached message: %.1f MB\n", double(raw.size()) / 1e6);
  // Written to the store here, not through the engine, which would have told
  // the view.
  files->reload();
  // The real synchronisation, whose raw-message cache answers the open; its
  // server is a closed port, so nothing but the cache can.
  auto host = std::make_shared<EngineSyncHost>(engine, [](const Account &) { return QString(); });
  AccountSync::Environment env;
  env.store = &engine.store();
  std::atomic<int> ended{0};
  engine.setSyncFactory(accountSyncFactory(host, env, [&](const QString &) { ++ended; }));
  engine.syncAccount(account);
  if (!engine.syncer(account.id)) {
    std::fprintf(stderr, "no synchronisation for %s\n", qPrintable(account.id));
    return 1;
  }
  const QString copies = fixture::benchFixtureRoot() + "/attachments-copies";
  SystemOpener::Recording recording;
  std::vector<double> opens;
  std::vector<double> peaks;
  for (int i = 0; i < 7; ++i) {
    QDir(copies).removeRecursively();
    files->setRoot(copies);
    files->setSearch(QStringLiteral("big.bin"));
    if (files->count() != 1) {
      std::fprintf(stderr, "the big file is not listed (%d)\n", files->count());
      return 1;
    }
    QTest::qWait(100);
    const qint64 before = statusKB("VmRSS:");
    const bool peakReset = resetPeak();
    QSignalSpy opened(files, &AttachmentsModel::opened);
    QElapsedTimer t;
    t.start();
    files->open(0);
    if (!opened.wait(120000)) {
      std::fprintf(stderr, "not opened: %s\n", qPrintable(files->error()));
      return 1;
    }
    opens.push_back(double(t.nsecsElapsed()) / 1e6);
    if (peakReset) peaks.push_back(double(statusKB("VmHWM:") - before) / 1024.0);
  }
  report("open25", opens);
  if (!peaks.empty())
    std::printf("%-12s median %8.1f MB above the resident size before, max %.1f MB (message %.1f MB)\n",
                "open25peak", percentile(peaks, 0.5), percentile(peaks, 1.0), double(raw.size()) / 1048576.0);
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  QDir(copies).removeRecursively();
  engine.stopSync(account.id);
  QTest::qWaitFor([&] { return ended.load() > 0; }, 60000);
  return 0;
}
