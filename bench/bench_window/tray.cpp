// The real program (this build's quirn) with its tray item, on a bus of the
// bench's own where python3-dbusmock plays the desktop's tray watcher
// (tests/peers):
//   - TrayActivate, on a copy of the 100,000-message fixture with 10 pins:
//     `Activate` over D-Bus, as a host sends a click, to the popover's first
//     frame, as the program's log times it from the click (drawn_*) and from
//     the call's sending here to that line showing in the log (seen_*, read
//     every 2 ms); the first opening makes the window. Then the main window
//     closed as a window manager closes it, the item keeping the program:
//     frames in 10 s (X damage reports of every top-level window) and the
//     program's CPU share meanwhile;
//   - TraySignals, with an account at Dovecot: the item's icon and tooltip
//     signals as dbus-monitor sees them on that bus, over 100 changes of the
//     unread count: 50 messages delivered one by one, then read one by one
//     there (doveadm), each made while the program's push connection waits
//     in IDLE and waited for in the item's tooltip. The program's own
//     revisions meanwhile are more (each sync pass makes some), with the
//     count unchanged in those.
// Run with --benchmark_filter=Tray under xvfb-run.

#include "model/account.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/tray_watcher.h"
#include "store/mail_store.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace quirn::bench {
QString freshFixtureData(const QString &name);
QString freshBenchFolder(const QString &name);
}  // namespace quirn::bench

using namespace quirn;

namespace {

void spinFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitFor(const std::function<bool()> &done, int limitMs, int stepMs = 2) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    spinFor(stepMs);
  }
  return true;
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QString readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// User and system time of a process, in seconds.
double cpuOf(qint64 pid) {
  const QStringList f = readAll(QString("/proc/%1/stat").arg(pid)).section(')', 1).split(' ', Qt::SkipEmptyParts);
  if (f.size() < 13) return 0;
  return (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Damage reports of every top-level window over `ms`: one per drawing that
// reached a window since the last one was taken.
int framesOnScreen(int ms) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return -1;
  int event = 0, error = 0;
  if (!XDamageQueryExtension(d, &event, &error)) {
    XCloseDisplay(d);
    return -1;
  }
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned int n = 0;
  XQueryTree(d, root, &root, &parent, &children, &n);
  std::vector<Damage> damages;
  for (unsigned int i = 0; i < n; ++i) damages.push_back(XDamageCreate(d, children[i], XDamageReportNonEmpty));
  if (children) XFree(children);
  XSync(d, False);
  // What was drawn before the count began.
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
  }
  for (Damage g : damages) XDamageSubtract(d, g, None, None);
  XSync(d, False);
  int frames = 0;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == event + XDamageNotify) {
        ++frames;
        XDamageSubtract(d, reinterpret_cast<XDamageNotifyEvent *>(&e)->damage, None, None);
      }
    }
    usleep(5000);
  }
  for (Damage g : damages) XDamageDestroy(d, g);
  XCloseDisplay(d);
  return frames;
}

// The program's main window while it is mapped (the popover is 380 by 520,
// Qt's helper windows 1 by 1; a window of this process bears the name too),
// else empty.
QString mainWindowID(qint64 pid) {
  QProcess p;
  p.start("xwininfo", {"-root", "-tree"});
  p.waitForFinished(10000);
  static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Quirn\": .*\\s(\\d+)x(\\d+)\\+"));
  for (const QString &l : QString::fromUtf8(p.readAll()).split('\n')) {
    const auto m = line.match(l);
    if (!m.hasMatch() || m.captured(2).toInt() < 200 || m.captured(3).toInt() < 200) continue;
    if (m.captured(2) == "380" && m.captured(3) == "520") continue;
    QProcess info;
    info.start("xwininfo", {"-id", m.captured(1)});
    info.waitForFinished(10000);
    if (!QString::fromUtf8(info.readAll()).contains("Map State: IsViewable")) continue;
    QProcess prop;
    prop.start("xprop", {"-id", m.captured(1), "_NET_WM_PID"});
    prop.waitForFinished(10000);
    if (QString::fromUtf8(prop.readAll()).trimmed().endsWith(" " + QString::number(pid))) return m.captured(1);
  }
  return {};
}

// What a window manager sends when the user closes a window.
bool closeWindow(const QString &id) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(id.toULongLong(nullptr, 16));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

void TrayActivate(benchmark::State &state) {
  const QString data = bench::freshFixtureData("tray-app-data");
  const QString config = bench::freshBenchFolder("tray-app-config");
  const QString runtime = bench::freshBenchFolder("tray-app-runtime");
  {
    // Ten pins: the first ten distinct senders of the newest inbox mail.
    MailStore store(data + "/Quirn/mail.sqlite");
    QSet<QString> pinned;
    for (const MailMessage &m : store.newestInboxAndSent(400)) {
      if (pinned.size() == 10) break;
      if (m.folderRole != FolderRole::inbox || pinned.contains(m.from.email.toLower())) continue;
      pinned.insert(m.from.email.toLower());
      store.mergePin(m.from.email, m.from.name);
    }
  }
  QDir().mkpath(config + "/Quirn");
  QFile conf(config + "/Quirn/Quirn.conf");
  if (conf.open(QIODevice::WriteOnly)) conf.write("[General]\nsmartInbox=false\n");
  conf.close();

  test::PrivateBus bus;
  if (!bus.ok()) {
    state.SkipWithError("no private bus (dbus-daemon)");
    return;
  }
  QDBusConnection desktop = bus.connect("desktop");
  const test::BusCall call = [desktop](const QDBusMessage &m) {
    return QDBusConnection(desktop).call(m, QDBus::Block, 30000);
  };
  test::TrayWatcher watcher(call, config + "/watcher.log", bus.address());
  if (!waitFor([&] { return desktop.interface()->isServiceRegistered(test::kTrayWatcherName); }, 60000, 50)) {
    state.SkipWithError("python3-dbusmock's watcher did not come");
    return;
  }
  QProcess monitor;
  monitor.start("dbus-monitor", {"--address", bus.address(), "type='signal',interface='org.kde.StatusNotifierItem'"});
  monitor.waitForStarted(10000);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", data);
  env.insert("XDG_CONFIG_HOME", config);
  env.insert("XDG_CACHE_HOME", config + "/cache");
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("QUIRN_KEYCHAIN_BACKEND", "memory");
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  env.remove("QSG_RENDER_LOOP");  // the program's own choice of render loop
  const QString log = data + "/Quirn/quirn.log";
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(QStringLiteral(QUIRN_BINARY_DIR "/src/app/quirn"), {});
  quirn.waitForStarted(30000);
  const auto running = [&] { return quirn.state() == QProcess::Running; };
  const auto ready = [&] { return watcher.items().size() == 1 && readAll(log).contains("list indexes made"); };
  if (!waitFor([&] { return !running() || ready(); }, 180000, 50) ||
      !running()) {
    std::fprintf(stderr, "quirn: %s, exit %d, %s\n", running() ? "running" : "ended", quirn.exitCode(),
                 quirn.readAllStandardOutput().constData());
    state.SkipWithError("quirn registered no item or made no list indexes (run under xvfb-run)");
    return;
  }
  const QString item = watcher.items().first();
  spinFor(2000);

  static const QRegularExpression drawnLine(QStringLiteral("tray popover drawn ([0-9.]+) ms after the click"));
  const auto drawnSoFar = [&] {
    std::vector<double> out;
    for (auto it = drawnLine.globalMatch(readAll(log)); it.hasNext();) out.push_back(it.next().captured(1).toDouble());
    return out;
  };
  const auto activate = [&] {
    QDBusMessage m =
        QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    m << 300 << 300;
    QDBusConnection(desktop).send(m);
  };
  std::vector<double> drawn, seen;
  double firstDrawn = -1, firstSeen = -1;
  for (auto _ : state) {
    const size_t before = drawnSoFar().size();
    QElapsedTimer t;
    t.start();
    activate();
    std::vector<double> lines;
    if (!waitFor([&] { return (lines = drawnSoFar()).size() > before || !running(); }, 60000) || !running()) {
      state.SkipWithError("the popover drew no frame");
      break;
    }
    const double wall = double(t.nsecsElapsed()) / 1e6;
    state.SetIterationTime(wall / 1000);
    if (before == 0) {
      firstDrawn = lines.back();
      firstSeen = wall;
    } else {
      drawn.push_back(lines.back());
      seen.push_back(wall);
    }
    spinFor(400);
    activate();  // hides it; the program takes the calls in order
    spinFor(400);
  }
  state.counters["first_drawn_ms"] = firstDrawn;
  state.counters["first_seen_ms"] = firstSeen;
  state.counters["drawn_p50_ms"] = pct(drawn, 0.5);
  state.counters["drawn_p95_ms"] = pct(drawn, 0.95);
  state.counters["seen_p50_ms"] = pct(seen, 0.5);
  state.counters["seen_p95_ms"] = pct(seen, 0.95);

  // The main window closed: the item keeps the program, drawing nothing.
  const qint64 pid = quirn.processId();
  const QString main = mainWindowID(pid);
  if (main.isEmpty() || !closeWindow(main) ||
      !waitFor([pid] { return mainWindowID(pid).isEmpty(); }, 60000, 200) || !running()) {
    std::fprintf(stderr, "the main window did not close, or the program ended\n");
    state.counters["closed_frames_10s"] = -1;
  } else {
    spinFor(2000);
    const double cpu = cpuOf(quirn.processId());
    QElapsedTimer t;
    t.start();
    const int frames = framesOnScreen(10000);
    const double share = (cpuOf(quirn.processId()) - cpu) / (double(t.nsecsElapsed()) / 1e9) * 100;
    state.counters["closed_frames_10s"] = frames;
    state.counters["closed_cpu_pct"] = share;
  }
  quirn.terminate();
  quirn.waitForFinished(60000);
  monitor.terminate();
  monitor.waitForFinished(10000);
}

// The item's tooltip title as a host reads it ("Quirn 7").
QString toolTipTitle(const test::BusCall &call, const QString &item) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
  const QDBusMessage reply = call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
  if (!v.canConvert<QDBusArgument>()) return {};
  const QDBusArgument arg = v.value<QDBusArgument>();
  QString iconName, title, text;
  arg.beginStructure();
  arg >> iconName;
  arg.beginArray();
  while (!arg.atEnd()) {
    int w = 0, h = 0;
    QByteArray bytes;
    arg.beginStructure();
    arg >> w >> h >> bytes;
    arg.endStructure();
  }
  arg.endArray();
  arg >> title >> text;
  arg.endStructure();
  return title;
}

// Whether one of Dovecot's imap processes serves `user` in IDLE: the
// program's push connection waits there for the next change.
bool inIdle(const QString &user) {
  for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f("/proc/" + pid + "/cmdline");
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray title = f.readAll();
    if (title.startsWith("dovecot/imap ") && title.contains("[" + user.toUtf8() + " ") && title.contains(" IDLE]"))
      return true;
  }
  return false;
}

QByteArray message(int n) {
  return QString("From: Carol <carol@example.com>\r\nTo: Ann <ann@example.com>\r\nSubject: Note %1\r\n"
                 "Date: Tue, 29 Dec 2026 10:%2:00 +0100\r\nMessage-ID: <note%1@example.com>\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n")
      .arg(n)
      .arg(n % 60, 2, 10, QChar('0'))
      .toUtf8();
}

void TraySignals(benchmark::State &state) {
  test::DovecotServer server;
  const QString user = "tray", password = "s3cret pass";
  if (!server.isRunning() || !server.addUser(user, password)) {
    state.SkipWithError("no Dovecot");
    return;
  }
  const QString home = bench::freshBenchFolder("tray-signals");
  for (const char *d : {"data/Quirn", "config/Quirn", "cache", "runtime"}) QDir().mkpath(home + "/" + d);
  QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile conf(home + "/config/Quirn/Quirn.conf");
  if (conf.open(QIODevice::WriteOnly)) conf.write("[General]\nsmartInbox=false\n");
  conf.close();
  Account account;
  account.id = "tray-acct";
  account.email = "ann@example.com";
  account.displayName = "Ann";
  account.username = user;
  account.imap = {server.host(), int(server.imapPort()), ConnectionSecurity::none};
  account.smtp = {server.host(), 9, ConnectionSecurity::none};
  AccountFile::saveTo(home + "/data/Quirn/accounts.json", {account});

  test::PrivateBus bus;
  QDBusConnection desktop = bus.connect("desktop");
  const test::BusCall call = [desktop](const QDBusMessage &m) {
    return QDBusConnection(desktop).call(m, QDBus::Block, 30000);
  };
  test::TrayWatcher watcher(call, home + "/watcher.log", bus.address());
  if (!bus.ok() ||
      !waitFor([&] { return desktop.interface()->isServiceRegistered(test::kTrayWatcherName); }, 60000, 50)) {
    state.SkipWithError("no private bus or no watcher");
    return;
  }
  QProcess monitor;
  monitor.start("dbus-monitor", {"--address", bus.address(), "type='signal',interface='org.kde.StatusNotifierItem'"});
  monitor.waitForStarted(10000);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("XDG_RUNTIME_DIR", home + "/runtime");
  env.insert("QUIRN_KEYCHAIN_BACKEND", "memory");
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(QStringLiteral(QUIRN_BINARY_DIR "/src/app/quirn"), {"--account", account.id, "--password-stdin"});
  quirn.waitForStarted(10000);
  quirn.write((password + "\n").toUtf8());
  quirn.closeWriteChannel();
  const auto running = [&] { return quirn.state() == QProcess::Running; };
  if (!waitFor([&] { return !running() || watcher.items().size() == 1; }, 120000, 50) || !running()) {
    state.SkipWithError("quirn registered no item");
    return;
  }
  const QString item = watcher.items().first();
  const auto shows = [&](int n) {
    const QString want = n > 0 ? QString("Quirn %1").arg(n) : QString("Quirn");
    if (waitFor([&] { return !running() || toolTipTitle(call, item) == want; }, 120000, 50) && running()) return true;
    std::fprintf(stderr, "the item's tooltip read \"%s\", not \"%s\"\n", qPrintable(toolTipTitle(call, item)),
                 qPrintable(want));
    return false;
  };
  if (!shows(0)) {
    state.SkipWithError("the item's tooltip never read \"Quirn\"");
    return;
  }
  spinFor(3000);  // the first pass's own changes, before the count begins
  QByteArray seen;
  const auto signalsSoFar = [&](const char *member) {
    seen += monitor.readAllStandardOutput();
    return int(seen.count(QByteArray("member=") + member));
  };
  const int icons0 = signalsSoFar("NewIcon"), tips0 = signalsSoFar("NewToolTip");
  const int all0 = signalsSoFar("");
  int changes = 0;
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    for (int n = 1; n <= 50 && changes >= 0; ++n) {
      const bool ok = waitFor([&] { return inIdle(user); }, 120000, 20) &&
                      server.deliver(user, "INBOX", message(n)) && shows(n);
      if (!ok) changes = -1;
      else ++changes;
    }
    for (int n = 1; n <= 50 && changes >= 0; ++n) {
      bool ok = waitFor([&] { return inIdle(user); }, 120000, 20);
      if (ok)
        server.doveadm({"flags", "add", "-u", user, "\\Seen", "mailbox", "INBOX", "uid", QString::number(n)}, {}, &ok);
      if (!ok || !shows(50 - n)) changes = -1;
      else ++changes;
    }
  }
  state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  spinFor(3000);  // signals still on their way
  if (changes < 0) state.SkipWithError("a change did not reach the item");
  state.counters["count_changes"] = changes;
  const int icons = signalsSoFar("NewIcon") - icons0, tips = signalsSoFar("NewToolTip") - tips0;
  state.counters["new_icon_signals"] = icons;
  state.counters["new_tooltip_signals"] = tips;
  state.counters["other_item_signals"] = signalsSoFar("") - all0 - icons - tips;
  quirn.terminate();
  quirn.waitForFinished(60000);
  monitor.terminate();
  monitor.waitForFinished(10000);
}

BENCHMARK(TraySignals)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TrayActivate)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
