// Figures of the desktop integration (medians and p95s, with the load):
//   - sharing: the screen-sharing check over a process folder of 1,000
//     processes, none of them sharing (the whole folder is read), over
//     this machine's own, and over it with 1,000 idle processes more; wall
//     time and this thread's CPU time;
//   - chime: the chime's synthesis, its first (and only) build;
//   - sharing with the display: the desktop's whole quiet test (the process
//     folder and, on X11, the monitors by RandR);
//   - panel: showPanel (the panel step of present) to the alert panel's first swapped
//     frame, on the basic render loop; then the frames an idle panel swaps
//     over 5 s once its entrance is over (held open, as under the pointer).
//     Run under xvfb-run with QT_QPA_PLATFORM=xcb for the X server's figures;
//   - UnreadCount / SearchMail: intents' round trips over a private bus on
//     the generated 100,000-message fixture;
//   - update check: what checks add to this process's memory (PSS, and the
//     heap in use by mallinfo2), against a loopback HTTPS feed (Python's
//     http.server behind a certificate of the run's own authority) that
//     answers the running version: the first check (which loads the TLS
//     backend and the network stack) and 20 checks after it.

#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "app/app_intents.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "integration/mail_sounds.h"
#include "integration/update_checker.h"
#include "integration/new_mail_presenter.h"
#include "peers/private_bus.h"
#include "peers/test_ca.h"
#include "platform/intents_adaptor.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;


using namespace quirn;

namespace {

using bench::loadAverage;
using bench::report;

// Runs the event loop until done(), checking every millisecond.
bool waitUntil(const std::function<bool()> &done, int limitMs) {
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

QQuickWindow *panelWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == "notchPanel" && q->isVisible()) return q;
  return nullptr;
}

// This thread's CPU time: apart from the wall time, it leaves out the
// waits for a core on a loaded machine.
double threadCPUms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The real process folder with 1,000 more processes (idle `sleep`s this
// bench starts and ends): procfs makes each comm on demand, which costs more
// than the plain files of the folder above.
void sharingAmongIdleProcesses() {
  std::vector<pid_t> started;
  char sleepName[] = "sleep", seconds[] = "600";
  char *args[] = {sleepName, seconds, nullptr};
  for (int i = 0; i < 1000; ++i) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, args, environ) != 0) break;
    started.push_back(pid);
  }
  const qsizetype processes = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size();
  std::vector<double> wall, cpu;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    const double before = threadCPUms();
    if (sharingProcessRunning()) std::printf("sharing program running here\n");
    wall.push_back(double(t.nsecsElapsed()) / 1e6);
    cpu.push_back(threadCPUms() - before);
  }
  for (pid_t pid : started) ::kill(pid, SIGKILL);
  for (pid_t pid : started) ::waitpid(pid, nullptr, 0);
  std::printf("/proc with %zu started (%lld processes in all):\n", started.size(), (long long)processes);
  report("sharingProc", wall);
  report("sharingProcCPU", cpu);
}

void sharing() {
  QTemporaryDir proc;
  for (int pid = 1000; pid < 2000; ++pid) {
    QDir(proc.path()).mkpath(QString::number(pid));
    QFile comm(proc.path() + "/" + QString::number(pid) + "/comm");
    if (comm.open(QIODevice::WriteOnly)) comm.write(pid % 3 ? "bash\n" : "quirn\n");
  }
  std::vector<double> fake, fakeCPU, real;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    const double cpu = threadCPUms();
    if (sharingProcessRunning(proc.path())) std::printf("unexpected sharing\n");
    fake.push_back(double(t.nsecsElapsed()) / 1e6);
    fakeCPU.push_back(threadCPUms() - cpu);
    t.restart();
    sharingProcessRunning();
    real.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  report("sharing1000", fake);
  report("sharing1000cpu", fakeCPU);
  report("sharingHere", real);
  sharingAmongIdleProcesses();
  const auto quiet = NewMailPresenter::desktopOutlets().sharingDetected;
  std::vector<double> whole;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    quiet();
    whole.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  report(displayMirrored() ? "quietTest(mirrored)" : "quietTest", whole);
}

void chime() {
  QElapsedTimer t;
  t.start();
  const qsizetype bytes = MailSounds::chimeWAV().size();
  std::printf("chime        first build %.3f ms (%lld bytes)\n", double(t.nsecsElapsed()) / 1e6, (long long)bytes);
}

// In the application as it runs: the alert panel is installed by launch().
void panel() {
  QGuiApplication::setQuitOnLastWindowClosed(false);
  AppDelegate delegate(QDBusConnection(QStringLiteral("bench-no-bus")));
  if (!delegate.launch()) {
    std::printf("panel: the application did not start\n");
    return;
  }
  AppState::shared().setShowOnboarding(false);
  NewMailPresenter &presenter = NewMailPresenter::shared();
  presenter.outlets().sharingDetected = [] { return false; };
  Prefs::shared().setNotchEnabled(true);
  MailMessage m;
  m.id = "bench";
  m.threadID = "bench";
  m.subject = "Quarterly harbour report";
  m.snippet = "The tide gauges were read at dawn and again at dusk; both agree within a centimetre.";
  m.from = {QString("Ada Lovelace"), "ada@example.org"};
  std::vector<double> first;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer t;
    bool swapped = false;
    QMetaObject::Connection watch;
    t.start();
    presenter.showPanel(m, std::nullopt, std::nullopt, QString("Preview"));
    QQuickWindow *w = nullptr;
    for (QWindow *top : QGuiApplication::topLevelWindows())
      if (top->objectName() == "notchPanel") w = qobject_cast<QQuickWindow *>(top);
    if (!w) {
      std::printf("panel: no window\n");
      return;
    }
    watch = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
      if (!swapped) first.push_back(double(t.nsecsElapsed()) / 1e6);
      swapped = true;
    });
    waitUntil([&] { return swapped; }, 10000);
    QObject::disconnect(watch);
    presenter.hidePanel();
    waitUntil([] { return panelWindow() == nullptr; }, 10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  report("panel", first);

  // Idle: held open past the entrance, the panel should swap no frames.
  presenter.showPanel(m, std::nullopt, std::nullopt, QString("Preview"));
  presenter.keepOpen(true);
  QQuickWindow *w = panelWindow();
  if (!w) return;
  int frames = 0;
  QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { ++frames; });
  waitUntil([] { return false; }, 1500);  // the entrance (0.38 s spring) and its settling
  const int entrance = frames;
  frames = 0;
  waitUntil([] { return false; }, 5000);
  std::printf("idle panel   %d frames swapped over 5 s after its entrance (%d during the 1.5 s entrance)\n", frames,
              entrance);
  presenter.hidePanel();
  waitUntil([] { return panelWindow() == nullptr; }, 10000);
}

void intents() {
  test::PrivateBus bus;
  if (!bus.ok()) {
    std::printf("intents: no private bus (dbus-daemon)\n");
    return;
  }
  fixture::Options o;
  o.messages = 100000;
  o.accounts = 3;
  const QString db = fixture::cachedFixtureCopy("integration-100000-3", "integration-data/Quirn", o);
  if (db.isEmpty()) return;
  // As a store the program has opened before: it makes these behind its window.
  MailStore::makeListIndexes(db);
  MailEngine &engine = MailEngine::shared();
  engine.setBadgeBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setSleepBus(QDBusConnection(QStringLiteral("bench-no-bus")));
  engine.setAccounts(AccountStore::shared().accounts());
  engine.store();

  QDBusConnection owner = bus.connect("owner");
  QObject holder;
  auto *adaptor = new IntentsAdaptor(owner, &holder);
  AppIntents handler;
  adaptor->setHandler([&handler](const IntentsAdaptor::Request &r, const IntentsAdaptor::Reply &reply) {
    handler.handle(r, reply);
  });
  owner.registerObject(QStringLiteral("/org/quirn/Quirn"), &holder, QDBusConnection::ExportAdaptors);
  QDBusConnection client = bus.connect("client");
  const auto roundTrip = [&](const QString &method, const QVariantList &args) {
    QDBusMessage call = QDBusMessage::createMethodCall(owner.baseService(), QStringLiteral("/org/quirn/Quirn"),
                                                       QString::fromLatin1(IntentsAdaptor::kInterface), method);
    call.setArguments(args);
    QElapsedTimer t;
    t.start();
    QDBusPendingCallWatcher watcher(client.asyncCall(call, 60000));
    waitUntil([&] { return watcher.isFinished(); }, 60000);
    if (watcher.isError()) std::printf("%s: %s\n", qPrintable(method), qPrintable(watcher.error().message()));
    return double(t.nsecsElapsed()) / 1e6;
  };
  std::vector<double> unread, search;
  const QStringList words = fixture::searchWords();
  for (int i = 0; i < 40; ++i) {
    unread.push_back(roundTrip(QStringLiteral("UnreadCount"), {}));
    search.push_back(roundTrip(QStringLiteral("SearchMail"), {words[i % words.size()]}));
  }
  report("UnreadCount", unread);
  report("SearchMail", search);
}

}  // namespace

// Pss of this process in kB, from smaps_rollup.
double pssKB() {
  QFile f(QStringLiteral("/proc/self/smaps_rollup"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toDouble();
  return 0;
}

double heapKB() { return double(mallinfo2().uordblks) / 1024; }

void updateCheck() {
  QTemporaryDir dir;
  test::TestCa ca(dir.filePath(QStringLiteral("ca")));
  const test::TestCa::Issued cert = ca.issue(QStringLiteral("feed"));
  if (!cert.ok) {
    std::printf("update check: no certificate (%s)\n", qPrintable(ca.error()));
    return;
  }
  QProcess server;
  server.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, json, ssl, http.server
body = json.dumps({"version": sys.argv[3], "build": 1, "url": "https://example.org/get", "notes": "Faster search."}).encode()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)"), cert.certFile, cert.keyFile, QStringLiteral("1.0")});
  if (!server.waitForReadyRead(60000)) {
    std::printf("update check: the feed server did not start\n");
    return;
  }
  const int port = server.readLine().trimmed().toInt();
  UpdateChecker::Options o;
  o.builtInFeed = QUrl(QStringLiteral("https://localhost:%1/version.json").arg(port));
  o.version = QStringLiteral("1.0");
  o.build = 1;
  o.systemVersion = QStringLiteral("12");
  o.systemName = QStringLiteral("Debian GNU/Linux");
  o.extraCaCertificates = ca.caCertificates();
  o.openURL = [](const QUrl &) { return false; };
  Prefs::shared().setUpdateFeedURL(QString());
  UpdateChecker checker(Prefs::shared(), o);
  bool answered = false;
  checker.setPresenter([&answered](const UpdateAlert &, std::function<void(int)> done) {
    answered = true;  // an alert would mean the check did not end as up to date
    done(0);
  });
  // Settled: what is freed late is freed before each reading.
  const auto settle = [] {
    waitUntil([] { return false; }, 500);
    malloc_trim(0);
  };
  const auto once = [&] {
    const QFuture<void> f = checker.check(false);
    return waitUntil([&] { return f.isFinished(); }, 60000);
  };
  settle();
  const double pss0 = pssKB(), heap0 = heapKB();
  QElapsedTimer t;
  t.start();
  const bool firstOK = once();
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
  settle();
  const double pss1 = pssKB(), heap1 = heapKB();
  std::vector<double> ms;
  bool allOK = firstOK;
  for (int i = 0; i < 20; ++i) {
    t.start();
    allOK = once() && allOK;
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  settle();
  const double pss21 = pssKB(), heap21 = heapKB();
  std::printf("update check (%s%s): first check %.0f ms; PSS %+.2f MB after the first, %+.3f MB a check over 20 "
              "more; heap in use %+.2f MB after the first, %+.3f MB a check over 20 more\n",
              allOK ? "all ended" : "some did not end", answered ? ", an alert was shown" : "", firstMs,
              (pss1 - pss0) / 1024, (pss21 - pss1) / 1024 / 20, (heap1 - heap0) / 1024, (heap21 - heap1) / 1024 / 20);
  report("check", ms);
  server.kill();
  server.waitForFinished(5000);
}

int main(int argc, char **argv) {
  qputenv("QSG_RENDER_LOOP", "basic");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
  QGuiApplication app(argc, argv);
  const QString root = fixture::benchFixtureRoot();
  QDir(root + "/integration-config").removeRecursively();
  QDir().mkpath(root + "/integration-config");
  QDir(root + "/integration-data").removeRecursively();
  QDir().mkpath(root + "/integration-data");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/integration-config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/integration-data"));
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  if (QGuiApplication::platformName() == "offscreen") QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::printf("load average at the start: %s, platform %s\n", qPrintable(loadAverage()),
              qPrintable(QGuiApplication::platformName()));
  // "update-check": that figure alone (it needs no mail fixture).
  if (argc > 1 && QByteArray(argv[1]) == "update-check") {
    updateCheck();
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
  }
  chime();
  sharing();
  intents();  // first: the application's launch would open the store before the fixture is there
  panel();
  updateCheck();
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  return 0;
}
