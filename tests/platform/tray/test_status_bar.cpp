// The tray item as a desktop sees it: python3-dbusmock plays the tray watcher
// with a host on the test's own bus; the item's properties are read, and
// Activate, ContextMenu and its menu's entries are called over the bus. The
// item needs an X server, so the test starts itself again under xvfb-run.
#include "platform/status_bar.h"
#include "peers/private_bus.h"
#include "peers/tray_watcher.h"
#include "support/test_env.h"
#include "ui/list/support/screenshots.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

constexpr const char *kInnerRun = "QUIRN_TEST_TRAY_UNDER_X";
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kWatcherName = test::kTrayWatcherName;

bool innerRun() { return qgetenv(kInnerRun) == "1"; }

// Waits (events running) until `done` holds; bounds never reached in a pass.
bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

// The desktop's side: a connection of its own, as calls from the program's
// connection to its own item would not go through the bus. Its calls wait
// with events running: the item answers on this thread.
QDBusConnection desktop() {
  static const QDBusConnection conn =
      QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), "desktop");
  return conn;
}

QDBusMessage callFromDesktop(const QDBusMessage &call) {
  QDBusPendingCall pending = desktop().asyncCall(call, 30000);
  waitFor([&] { return pending.isFinished(); });
  return pending.reply();
}

bool onBus(const QString &name) { return desktop().interface()->isServiceRegistered(name); }

QVariant itemProperty(const QString &item, const QString &name) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
  get << kItemInterface << name;
  const QDBusMessage reply = callFromDesktop(get);
  return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                                    : QVariant();
}

// a(iiay): the pictures, as one byte string to compare.
QByteArray readPixmaps(const QDBusArgument &arg) {
  QByteArray out;
  arg.beginArray();
  while (!arg.atEnd()) {
    int w = 0, h = 0;
    QByteArray bytes;
    arg.beginStructure();
    arg >> w >> h >> bytes;
    arg.endStructure();
    out += QByteArray::number(w) + 'x' + QByteArray::number(h) + ':' + bytes;
  }
  arg.endArray();
  return out;
}

// The title of the ToolTip property, (sa(iiay)ss).
QString toolTipTitle(const QString &item) {
  const QVariant v = itemProperty(item, "ToolTip");
  if (!v.canConvert<QDBusArgument>()) return QString();
  const QDBusArgument arg = v.value<QDBusArgument>();
  QString iconName, title, text;
  arg.beginStructure();
  arg >> iconName;
  readPixmaps(arg);
  arg >> title >> text;
  arg.endStructure();
  return title;
}

// What the desktop draws: the icon's name or its pictures.
QByteArray icon(const QString &item) {
  QByteArray out = itemProperty(item, "IconName").toString().toUtf8() + '|';
  const QVariant v = itemProperty(item, "IconPixmap");
  if (v.canConvert<QDBusArgument>()) out += readPixmaps(v.value<QDBusArgument>());
  return out;
}

// Outside the X server: runs the test `name` again under xvfb-run on a bus of
// its own, and checks that run.
void runUnderX(const char *name) {
  const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run (Debian xvfb) is not installed";
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kInnerRun, "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  // Full stacks, so the leak suppression of Qt's cached watcher probe
  // (inside libraries built without frame pointers) can match.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0:suppressions=" +
                                 test::sourceDir() + "/tests/ui/list/x11_asan.supp");
  QProcess run;
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                      QStringLiteral("--gtest_filter=StatusBar.") + name});
  ASSERT_TRUE(run.waitForStarted());
  ASSERT_TRUE(run.waitForFinished(300000)) << "the run under xvfb-run did not end";
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << "the run under xvfb-run failed (its output is above)";
}

TEST(StatusBar, TheItemOverTheBusAsADesktopSeesIt) {
  if (!innerRun()) return runUnderX("TheItemOverTheBusAsADesktopSeesIt");

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  // The watcher is there before the first item: the platform decides once
  // between the bus and XEmbed.
  test::TrayWatcher watcher(callFromDesktop, test::freshDir("watcher") + "/calls.log");
  ASSERT_TRUE(waitFor([] { return onBus(kWatcherName); })) << "dbusmock's watcher did not come";

  StatusBar tray;
  tray.update(7);  // received while no item exists: shown as soon as one does
  EXPECT_FALSE(tray.hasItem());
  EXPECT_FALSE(tray.isShown());
  tray.applyPreference(true);
  tray.applyPreference(true);
  ASSERT_TRUE(waitFor([&] { return !watcher.items().isEmpty(); })) << qPrintable(watcher.calls());
  QTest::qWait(500);  // a second item would have registered by now
  ASSERT_EQ(watcher.items().size(), 1) << "switched on twice: one item";
  const QString item = watcher.items().first();
  EXPECT_TRUE(onBus(item)) << qPrintable(item);
  EXPECT_TRUE(tray.isShown());
  EXPECT_TRUE(waitFor([&] { return toolTipTitle(item) == "Quirn 7"; })) << qPrintable(toolTipTitle(item));

  struct Row {
    const char *name;
    int count;
    QString title;
    QString symbol;
  };
  const QList<Row> rows = {
      {"none unread", 0, "Quirn", "envelope-"},
      {"one unread", 1, "Quirn 1", "envelope.badge-"},
      {"1,234 unread, not capped", 1234, "Quirn 1234", "envelope.badge-"},
  };
  QMap<int, QByteArray> icons;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    tray.update(r.count);
    EXPECT_TRUE(waitFor([&] { return toolTipTitle(item) == r.title; })) << qPrintable(toolTipTitle(item));
    EXPECT_TRUE(tray.iconName().startsWith(r.symbol)) << qPrintable(tray.iconName());
    icons[r.count] = icon(item);
    EXPECT_GT(icons[r.count].size(), 1) << "the item carries an icon";
  }
  EXPECT_NE(icons[0], icons[1]) << "read and unread show different icons";
  EXPECT_EQ(icons[1], icons[1234]);

  // A click on the item, as the host sends it.
  QSignalSpy toggled(&tray, &StatusBar::toggleRequested);
  QDBusMessage activate = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", kItemInterface, "Activate");
  activate << 20 << 20;
  callFromDesktop(activate);
  EXPECT_TRUE(waitFor([&] { return toggled.count() == 1; }));

  // Hosts that only open the menu: its two entries reach the program.
  QString menuPath;
  const QMap<QString, int> entries = test::trayMenuEntries(callFromDesktop, item, &menuPath);
  ASSERT_TRUE(entries.contains("Open Quirn")) << qPrintable(QStringList(entries.keys()).join(", "));
  ASSERT_TRUE(entries.contains("Quit Quirn"));
  QSignalSpy opened(&tray, &StatusBar::openRequested);
  QSignalSpy quitted(&tray, &StatusBar::quitRequested);
  test::clickTrayEntry(callFromDesktop, item, menuPath, entries.value("Open Quirn"));
  EXPECT_TRUE(waitFor([&] { return opened.count() == 1; }));
  EXPECT_EQ(quitted.count(), 0);
  test::clickTrayEntry(callFromDesktop, item, menuPath, entries.value("Quit Quirn"));
  EXPECT_TRUE(waitFor([&] { return quitted.count() == 1; }));
  EXPECT_EQ(opened.count(), 1);

  // The setting off takes the item off the bus; on again, a new one.
  tray.applyPreference(false);
  EXPECT_TRUE(waitFor([&] { return !onBus(item); })) << "the item's name stayed on the bus";
  EXPECT_FALSE(tray.hasItem());
  EXPECT_FALSE(tray.isShown());
  tray.update(3);
  tray.applyPreference(true);
  ASSERT_TRUE(waitFor([&] { return watcher.items().size() == 2; }));
  const QString again = watcher.items().last();
  EXPECT_TRUE(waitFor([&] { return toolTipTitle(again) == "Quirn 3"; })) << qPrintable(toolTipTitle(again));

  // The host leaves: the item no longer shows anywhere.
  QSignalSpy availability(&tray, &StatusBar::availabilityChanged);
  watcher.stop();
  EXPECT_TRUE(waitFor([&] { return availability.count() >= 1; }));
  EXPECT_FALSE(tray.isShown()) << "no watcher, no host: closing the window must quit";
}

// With no watcher on the bus the item is an XEmbed icon: Debian's trayer
// hosts it, and the screen shows the envelope, with its badge while mail is
// unread, in the tone that suits the desktop's palette.
TEST(StatusBar, AnXEmbedHostShowsTheIcon) {
  if (!innerRun()) return runUnderX("AnXEmbedHostShowsTheIcon");

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_FALSE(onBus(kWatcherName));
  const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
  ASSERT_FALSE(trayer.isEmpty()) << "trayer (Debian trayer) is not installed";
  // A host painted in the desktop's own colour (a tint with no transparency).
  QProcess host;
  const auto startHost = [&](const QColor &background) {
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(trayer, {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120", "--height", "32",
                        "--transparent", "true", "--alpha", "0", "--tint", "0x" + background.name().mid(1),
                        "--SetDockType", "false"});
    return host.waitForStarted() && waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
  };
  const auto stopHost = [&] {
    host.terminate();
    return host.waitForFinished(30000) && waitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
  };

  const QPalette startPalette = QApplication::palette();
  const auto desktop = [&](const char *window) {
    QPalette p = startPalette;
    p.setColor(QPalette::Window, QColor(window));
    return p;
  };
  struct Row {
    const char *name;
    QPalette palette;
    int count;
    QString iconName;
  };
  const QList<Row> rows = {
      {"light-read", desktop("#f4f4f6"), 0, "envelope-dark"},
      {"light-unread", desktop("#f4f4f6"), 4, "envelope.badge-dark"},
      {"dark-read", desktop("#1e1e22"), 0, "envelope-light"},
      {"dark-unread", desktop("#1e1e22"), 4, "envelope.badge-light"},
  };

  StatusBar tray;
  QMap<QString, QImage> shots;
  QColor background;
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const QColor window = r.palette.color(QPalette::Window);
    if (window != background) {
      // A new desktop: its host, and the item embedded there.
      tray.applyPreference(false);
      if (host.state() != QProcess::NotRunning) {
        ASSERT_TRUE(stopHost());
      }
      background = window;
      QApplication::setPalette(r.palette);
      ASSERT_TRUE(startHost(background)) << "trayer took no tray selection";
      tray.applyPreference(true);
      ASSERT_TRUE(waitFor([&] { return tray.isShown() && !tray.geometry().isEmpty(); }))
          << "the icon was not embedded";
    }
    tray.update(r.count);
    EXPECT_EQ(tray.iconName(), r.iconName);
    // Drawn by the next paint: wait until the grab shows a picture that no
    // earlier row showed.
    QImage shot;
    const bool drawn = waitFor([&] {
      const QRect at = tray.geometry();
      shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
      if (shot.isNull() || test::distinctColours(shot) < 3) return false;
      for (const QImage &earlier : shots)
        if (earlier == shot) return false;
      return true;
    });
    EXPECT_TRUE(drawn) << "no new icon on screen, " << test::distinctColours(shot) << " colours";
    EXPECT_TRUE(shot.save(test::shotDir() + "/tray-xembed-" + r.name + ".png"));
    shots[r.name] = shot;

    // The envelope stands out from the desktop; the badge is the only
    // saturated colour, and only while mail is unread.
    int envelope = 0, badge = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.hsvSaturation() > 150 && c.value() > 120) ++badge;
        else if (test::contrastRatio(c, background) >= 3.0) ++envelope;
      }
    EXPECT_GT(envelope, 20) << "the envelope hardly shows on this desktop";
    if (r.count > 0) {
      EXPECT_GT(badge, 6) << "no badge";
    } else {
      EXPECT_EQ(badge, 0) << "a badge with nothing unread";
    }
  }
  QApplication::setPalette(startPalette);
  tray.applyPreference(false);
  EXPECT_TRUE(stopHost());
}

}  // namespace
