// What closing the real program's last window means, on an X server (the test
// starts itself again under xvfb-run) with a bus of its own: without a tray
// host it quits and the move held back for undo reaches Dovecot; with a host
// (python3-dbusmock's watcher) and the tray setting on it runs on until
// "Quit Quirn", and "Open Quirn" or a second quirn brings the window back;
// with the setting off it quits. Ctrl+Q in the window quits even with a tray.
#include "model/account.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/tray_watcher.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

constexpr const char *kInnerRun = "QUIRN_TEST_QUIT_UNDER_X";

bool waitFor(const std::function<bool()> &done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(200);
  }
  return done();
}

QString xwininfo(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), args);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAll());
}

// The program's main window on the display while it is mapped, else 0.
// Other windows of the program carry the same name (the tray menu's, unmapped).
quint32 mainWindow() {
  static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Quirn\": .*\\s(\\d+)x(\\d+)\\+"));
  for (const QString &l : xwininfo({"-root", "-tree"}).split(u'\n')) {
    const auto m = line.match(l);
    if (!m.hasMatch() || (m.captured(2) == "380" && m.captured(3) == "520")) continue;
    // Qt's own helper windows carry the program's name too (1 by 1).
    if (m.captured(2).toInt() < 200 || m.captured(3).toInt() < 200) continue;
    if (xwininfo({"-id", m.captured(1)}).contains(QLatin1String("Map State: IsViewable")))
      return quint32(m.captured(1).toULongLong(nullptr, 16));
  }
  return 0;
}

bool windowShown() { return mainWindow() != 0; }

// The tray popover on the display (380 by 520, no title): its geometry while
// it is mapped, else an empty rectangle.
QRect popoverShown() {
  static const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) .*\\s380x520\\+"));
  for (const QString &l : xwininfo({"-root", "-tree"}).split(u'\n')) {
    const auto m = line.match(l);
    if (!m.hasMatch()) continue;
    const QString info = xwininfo({"-id", m.captured(1)});
    if (!info.contains(QLatin1String("Map State: IsViewable"))) continue;
    const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
    const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
    return QRect(x.captured(1).toInt(), y.captured(1).toInt(), 380, 520);
  }
  return {};
}

bool movePointer(int x, int y) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), {"mousemove", QString::number(x), QString::number(y)});
  return p.waitForFinished(10000) && p.exitCode() == 0;
}

// What a window manager sends when the user closes a window.
bool closeWindow(quint32 window) {
  xcb_connection_t *c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const auto atom = [c](const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom("WM_PROTOCOLS");
  ev.data.data32[0] = atom("WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
  // A round trip: the server has handled the event before the connection goes.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return true;
}

// Closes the main window as the user does, again while it still shows: a
// close that arrives while the program is busy may be dropped by the platform.
bool closeMainWindow() {
  for (int attempt = 0; attempt < 12; ++attempt) {
    const quint32 window = mainWindow();
    if (!window) return attempt > 0;
    if (!closeWindow(window)) {
      std::cerr << "no connection to the X server for the close\n";
      return false;
    }
    if (waitFor([] { return !windowShown(); }, 5000)) return true;
  }
  return false;
}

// Every thread's stack of a program that did not answer, for the failure's text.
QString stacksOf(const QProcess &app) {
  if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) return QStringLiteral("(no gdb)");
  QProcess gdb;
  gdb.start(QStringLiteral("gdb"), {"-p", QString::number(app.processId()), "-batch", "-nx", "-ex",
                                    "thread apply all bt 30"});
  if (!gdb.waitForFinished(120000)) return QStringLiteral("(gdb did not finish)");
  return QString::fromUtf8(gdb.readAllStandardOutput()).right(30000);
}

struct Row {
  const char *name;
  bool host;     // a tray watcher with a host is on the bus
  bool menuBar;  // the tray setting (on by default)
  bool runsOn;   // closing the window leaves the program running
  bool quitKey = false;  // Ctrl+Q on the window instead of closing it
};

class QuitTray : public ::testing::Test {
 protected:
  const QString password = "s3cret pass";
  QString user;
  QString home;
  Account account;
  std::unique_ptr<DovecotServer> server;

  void TearDown() override {
    if (!HasFailure() || home.isEmpty()) return;
    std::cerr << "quirn.log:\n" << logText().right(6000).toStdString() << "\n";
  }

  QString data() const { return home + "/data/Quirn"; }
  QString logText() const {
    QFile log(data() + "/quirn.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }
  QString sql(const QString &statement) const {
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", data() + "/mail.sqlite", statement});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  qint64 count(const QString &statement) const { return sql(statement).toLongLong(); }

  void prepare(const Row &r) {
    user = "tray" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(server->addUser(user, password));
    for (const char *box : {"Archive", "Trash"}) ASSERT_TRUE(server->createMailbox(user, box));
    for (const char *s : {"one", "two"}) ASSERT_TRUE(server->deliver(user, "INBOX", carolToAnn(s)));
    home = freshDir(user);
    for (const char *d : {"data/Quirn", "config/Quirn", "cache", "runtime"}) ASSERT_TRUE(QDir().mkpath(home + "/" + d));
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(home + "/config/Quirn/Quirn.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // The MCP server's queue is how a move is asked of the running program.
    conf.write("[General]\nmcpAllowActions=true\n");
    if (!r.menuBar) conf.write("menuBarEnabled=false\n");
    conf.close();
    account.id = "tray-acct";
    account.email = user + "@example.com";
    account.displayName = "Ann";
    account.username = user;
    account.imap = {server->host(), int(server->imapPort()), ConnectionSecurity::none};
    account.smtp = {server->host(), int(freeLoopbackPort()), ConnectionSecurity::none};
    ASSERT_TRUE(AccountFile::saveTo(data() + "/accounts.json", {account}));
  }

  std::unique_ptr<QProcess> launch(const QString &bus, bool withPassword) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    env.remove(kInnerRun);
    // No GL on the X connection: the web engine's shared context would load
    // Mesa, whose driver keeps a block past the leak check.
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    // This table is about exits and mail. A tray host's icon pictures are
    // left at exit now and then (QImage and its paint engine, no frame of
    // ours on the stack); leak checking stays on everywhere else.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QUIRN_BINARY, withPassword ? QStringList{"--account", account.id, "--password-stdin"} : QStringList{});
    EXPECT_TRUE(p->waitForStarted(10000));
    if (withPassword) {
      p->write((password + "\n").toUtf8());
      EXPECT_TRUE(p->waitForBytesWritten(10000));
    }
    p->closeWriteChannel();
    return p;
  }

  void endsCleanly(QProcess &p) {
    ASSERT_TRUE(p.waitForFinished(120000)) << "quirn did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
  }

  // The first pass stored the inbox, and a move of "one" is held back for undo.
  void holdBackAMove(QProcess &app) {
    ASSERT_TRUE(waitFor([&] { return count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'") == 2; }, 90000));
    ASSERT_TRUE(waitFor([&] { return count("SELECT COUNT(*) FROM folders WHERE role='archive'") == 1; }, 30000));
    const QString id = sql("SELECT id FROM messages WHERE folder='INBOX' AND subject='one'");
    ASSERT_FALSE(id.isEmpty());
    QString payload = QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}}).toJson(QJsonDocument::Compact));
    sql("INSERT INTO mcp_requests(kind, payload, created) VALUES('archive', '" + payload.replace("'", "''") +
        "', strftime('%s','now'))");
    ASSERT_TRUE(waitFor([&] { return count("SELECT COUNT(*) FROM pending_moves") > 0 || app.state() != QProcess::Running; },
                        120000));
    ASSERT_EQ(app.state(), QProcess::Running) << "quirn ended before it took the request";
  }

  QStringList subjectsIn(const QString &folder) const {
    const QJsonObject view = server->peekFolders(user, password, {"INBOX", "Archive"});
    QStringList out;
    for (const QJsonValue &v : view.value(folder).toArray()) out << v.toObject().value("subject").toString();
    out.sort();
    return out;
  }

  qsizetype closedInTray() const { return logText().count("running on in the tray"); }
};

TEST_F(QuitTray, ClosingTheLastWindow) {
  if (qgetenv(kInnerRun) != "1") {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run (Debian xvfb) is not installed";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInnerRun, "1");
    // The X keyboard library's one false report, for the programs started.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":suppressions=" + sourceDir() +
                                   "/tests/ui/list/x11_asan.supp");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                        "--gtest_filter=QuitTray.ClosingTheLastWindow"});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(run.waitForFinished(900000)) << "the run under xvfb-run did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << "the run under xvfb-run failed (its output is above)";
    return;
  }

  server = std::make_unique<DovecotServer>();
  ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
  const QList<Row> rows = {
      {"no tray host: closing quits", false, true, false},
      {"tray host, setting on: runs on until Quit Quirn", true, true, true},
      {"tray host, setting off: closing quits", true, false, false},
      {"tray host, setting on: Ctrl+Q on the window quits", true, true, false, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    prepare(r);
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    QDBusConnection desktop = bus.connect("desktop-" + user);
    const BusCall call = [desktop](const QDBusMessage &m) { return QDBusConnection(desktop).call(m, QDBus::Block, 30000); };
    std::unique_ptr<TrayWatcher> watcher;
    if (r.host) {
      // There before the program: the platform judges the bus once.
      watcher = std::make_unique<TrayWatcher>(call, home + "/watcher.log", bus.address());
      ASSERT_TRUE(waitFor([&] { return desktop.interface()->isServiceRegistered(kTrayWatcherName); }, 60000));
    }

    auto app = launch(bus.address(), true);
    ASSERT_TRUE(waitFor([&] { return windowShown() || app->state() != QProcess::Running; }, 90000))
        << qPrintable(stacksOf(*app));
    ASSERT_EQ(app->state(), QProcess::Running);
    holdBackAMove(*app);
    if (r.host && r.menuBar) ASSERT_TRUE(waitFor([&] { return watcher->items().size() == 1; }, 60000));

    if (r.host && r.menuBar) {
      // A click on the item (the host's Activate) opens the popover by the
      // pointer, inside the screen; a second one closes it.
      const QString item = watcher->items().value(0);
      const QRect screen(0, 0, 1280, 800);
      for (const QPoint corner : {QPoint(2, 2), QPoint(1277, 2), QPoint(2, 797), QPoint(1277, 797)}) {
        SCOPED_TRACE(QString("pointer at %1,%2").arg(corner.x()).arg(corner.y()).toStdString());
        ASSERT_TRUE(movePointer(corner.x(), corner.y()));
        QDBusMessage activate =
            QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        activate << corner.x() << corner.y();
        call(activate);
        QRect at;
        EXPECT_TRUE(waitFor([&] { return !(at = popoverShown()).isEmpty(); }, 60000)) << "no popover";
        EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y();
        const QPoint nearest(std::clamp(corner.x(), at.left(), at.right()), std::clamp(corner.y(), at.top(), at.bottom()));
        EXPECT_LE((nearest - corner).manhattanLength(), 4) << "the popover is not by the pointer";
        call(activate);
        EXPECT_TRUE(waitFor([] { return popoverShown().isEmpty(); }, 60000)) << "a second click left it open";
      }
    }

    if (r.quitKey) {
      // The menu's key, typed into the focused window as a keyboard does.
      const quint32 window = mainWindow();
      ASSERT_NE(window, 0u);
      QProcess key;
      key.start(QStringLiteral("xdotool"), {"windowfocus", "--sync", QString::number(window), "key", "ctrl+q"});
      ASSERT_TRUE(key.waitForFinished(30000) && key.exitCode() == 0) << key.readAllStandardError().toStdString();
      endsCleanly(*app);
      EXPECT_EQ(subjectsIn("Archive"), QStringList{"one"}) << "the held-back move did not reach the server";
      continue;
    }
    ASSERT_TRUE(closeMainWindow()) << qPrintable(xwininfo({"-root", "-tree"})) << qPrintable(stacksOf(*app));
    if (!r.runsOn) {
      endsCleanly(*app);
    } else {
      ASSERT_TRUE(waitFor([&] { return closedInTray() >= 1 || app->state() != QProcess::Running; }, 60000))
          << qPrintable(xwininfo({"-root", "-tree"}));
      ASSERT_EQ(app->state(), QProcess::Running) << "closing the window quit";
      EXPECT_FALSE(windowShown());

      const QString item = watcher->items().value(0);
      QString menu;
      const QMap<QString, int> entries = trayMenuEntries(call, item, &menu);
      ASSERT_TRUE(entries.contains("Open Quirn")) << qPrintable(QStringList(entries.keys()).join(", "));
      ASSERT_TRUE(entries.contains("Quit Quirn"));
      clickTrayEntry(call, item, menu, entries.value("Open Quirn"));
      EXPECT_TRUE(waitFor(windowShown, 60000)) << "\"Open Quirn\" did not bring the window back";

      const qsizetype closedBefore = closedInTray();
      ASSERT_TRUE(closeMainWindow()) << qPrintable(xwininfo({"-root", "-tree"}));
      ASSERT_TRUE(waitFor([&] { return closedInTray() > closedBefore || app->state() != QProcess::Running; }, 60000))
          << qPrintable(xwininfo({"-root", "-tree"}));
      ASSERT_EQ(app->state(), QProcess::Running);
      auto second = launch(bus.address(), false);
      endsCleanly(*second);
      EXPECT_TRUE(waitFor(windowShown, 60000)) << "a second quirn did not bring the window back";
      EXPECT_EQ(app->state(), QProcess::Running);

      clickTrayEntry(call, item, menu, entries.value("Quit Quirn"));
      endsCleanly(*app);
    }
    EXPECT_EQ(subjectsIn("Archive"), QStringList{"one"}) << "the held-back move did not reach the server";
    EXPECT_EQ(subjectsIn("INBOX"), QStringList{"two"});
    if (HasFailure()) return;
  }
}

}  // namespace
