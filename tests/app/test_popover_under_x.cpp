// The real quirn's tray popover on an X server (the test starts itself again
// under xvfb-run), its item hosted by python3-dbusmock's watcher on a bus of
// the test's own and its account at Dovecot: a click on the item opens the
// popover, and its "Read" and "Archive" links, clicked with xdotool where
// the screen shows them, reach the server (Python's imaplib reads it back).
#include "model/account.h"
#include "peers/dovecot_server.h"
#include "peers/private_bus.h"
#include "peers/tray_watcher.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 90000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(200);
  }
  return true;
}

QString xwininfo(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), args);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAll());
}

// The popover (380 by 520, no title) while it is mapped, else empty.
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

// Each entry's links as the screen shows them: the bands of the accent's
// blue below the header and right of the avatars, each split at its gaps
// into words ("Reply", "Archive", "Read"); their centres on screen.
QList<QList<QPoint>> entryLinks(const QRect &popover) {
  const QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, popover.x(), popover.y(), popover.width(), popover.height())
                          .toImage();
  const auto blue = [&](int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    return c.blue() > c.red() + 70 && c.blue() > c.green() + 30;
  };
  const int left = 50, top = 50;
  QList<QList<QPoint>> bands;
  int bandTop = -1;
  for (int y = top; y <= shot.height(); ++y) {
    int n = 0;
    for (int x = left; y < shot.height() && x < shot.width(); ++x) n += blue(x, y) ? 1 : 0;
    if (n > 3 && bandTop < 0) bandTop = y;
    if (n > 3 || bandTop < 0) continue;
    const int bandBottom = y - 1;
    QList<QPoint> words;
    int start = -1, gap = 0;
    for (int x = left; x <= shot.width(); ++x) {
      bool any = false;
      for (int yy = bandTop; x < shot.width() && yy <= bandBottom && !any; ++yy) any = blue(x, yy);
      if (any) {
        if (start < 0) start = x;
        gap = 0;
      } else if (start >= 0 && (++gap >= 6 || x == shot.width())) {
        words << popover.topLeft() + QPoint((start + x - gap) / 2, (bandTop + bandBottom) / 2);
        start = -1;
      }
    }
    bands << words;
    bandTop = -1;
  }
  return bands;
}

bool click(const QPoint &at) {
  return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

TEST(PopoverUnderX, ReadAndArchiveReachTheServer) {
  if (ranUnderX(600000, true)) return;

  DovecotServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString user = "pop", password = "s3cret pass";
  ASSERT_TRUE(server.addUser(user, password));
  ASSERT_TRUE(server.createMailbox(user, "Archive"));
  for (const char *s : {"first", "second"}) ASSERT_TRUE(server.deliver(user, "INBOX", carolToAnn(s)));

  const QString home = freshDir("popover-under-x");
  for (const char *d : {"data/Quirn", "config/Quirn", "cache", "runtime"}) ASSERT_TRUE(QDir().mkpath(home + "/" + d));
  QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile conf(home + "/config/Quirn/Quirn.conf");
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  // Every inbox: the important view would sort the test's mail away.
  conf.write("[General]\nsmartInbox=false\n");
  conf.close();
  Account account;
  account.id = "pop-acct";
  account.email = "ann@example.com";
  account.displayName = "Ann";
  account.username = user;
  account.imap = {server.host(), int(server.imapPort()), ConnectionSecurity::none};
  account.smtp = {server.host(), int(freeLoopbackPort()), ConnectionSecurity::none};
  ASSERT_TRUE(AccountFile::saveTo(home + "/data/Quirn/accounts.json", {account}));

  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  QDBusConnection desktop = bus.connect("desktop");
  const BusCall call = [desktop](const QDBusMessage &m) { return QDBusConnection(desktop).call(m, QDBus::Block, 30000); };
  // There before the program: the platform judges the bus once.
  TrayWatcher watcher(call, home + "/watcher.log", bus.address());
  ASSERT_TRUE(waitFor([&] { return desktop.interface()->isServiceRegistered(kTrayWatcherName); }));

  QProcessEnvironment env = underXEnvironment();
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("XDG_RUNTIME_DIR", home + "/runtime");
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  // A tray host's icon pictures are left at exit now and then (QImage and
  // its paint engine, no frame of ours on the stack).
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedChannels);
  quirn.start(quirnProgram(), {"--account", account.id, "--password-stdin"});
  ASSERT_TRUE(quirn.waitForStarted(10000));
  quirn.write((password + "\n").toUtf8());
  ASSERT_TRUE(quirn.waitForBytesWritten(10000));
  quirn.closeWriteChannel();
  const auto logTail = [&] { return readText(home + "/data/Quirn/quirn.log").right(4000).toStdString(); };

  ASSERT_TRUE(waitFor([&] { return watcher.items().size() == 1 || quirn.state() != QProcess::Running; }))
      << logTail();
  ASSERT_EQ(quirn.state(), QProcess::Running) << logTail();
  const QString item = watcher.items().value(0);
  const auto flagsOf = [&](const QString &subject, const QString &folder) {
    for (const QJsonValue &v : server.peekFolders(user, password, {"INBOX", "Archive"}).value(folder).toArray())
      if (v.toObject().value("subject").toString() == subject) {
        QStringList f;
        for (const QJsonValue &x : v.toObject().value("flags").toArray()) f << x.toString();
        return f;
      }
    return QStringList{"<missing>"};
  };

  // A click on the item opens the popover; the links show once both
  // messages are listed (the first pass may still be running).
  ASSERT_TRUE(xdotool({"mousemove", "200", "200"}));
  QDBusMessage activate = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
  activate << 200 << 200;
  call(activate);
  QRect at;
  ASSERT_TRUE(waitFor([&] { return !(at = popoverShown()).isEmpty(); })) << "no popover";
  // Both listed, each with its three links.
  QList<QList<QPoint>> links;
  const auto listed = [&](int entries) {
    return waitFor([&] {
      links = entryLinks(at);
      return links.size() == entries && std::all_of(links.cbegin(), links.cend(), [](const QList<QPoint> &w) {
               return w.size() == 3;
             });
    });
  };
  ASSERT_TRUE(listed(2)) << links.size() << " entries on screen; " << logTail();

  // "Read" on the first entry: one of the two is read on the server, and
  // leaves the list.
  ASSERT_TRUE(click(links[0][2]));
  QString read;
  ASSERT_TRUE(waitFor([&] {
    for (const char *s : {"first", "second"})
      if (flagsOf(s, "INBOX").contains("\\Seen")) read = s;
    return !read.isEmpty();
  })) << logTail();
  const QString other = read == "first" ? "second" : "first";
  EXPECT_FALSE(flagsOf(other, "INBOX").contains("\\Seen"));
  ASSERT_TRUE(listed(1)) << links.size() << " entries on screen";

  // "Archive" on the other: held back for undo, then moved on the server.
  ASSERT_TRUE(click(links[0][1]));
  EXPECT_TRUE(waitFor([&] { return flagsOf(other, "Archive") != QStringList{"<missing>"}; })) << logTail();
  EXPECT_EQ(flagsOf(other, "INBOX"), QStringList{"<missing>"});
  EXPECT_TRUE(flagsOf(read, "INBOX").contains("\\Seen"));
  EXPECT_TRUE(listed(0)) << "the popover still lists mail";

  QString menu;
  const QMap<QString, int> entries = trayMenuEntries(call, item, &menu);
  ASSERT_TRUE(entries.contains("Quit Quirn"));
  clickTrayEntry(call, item, menu, entries.value("Quit Quirn"));
  ASSERT_TRUE(quirn.waitForFinished(120000)) << "quirn did not end";
  EXPECT_EQ(quirn.exitCode(), 0);
}

}  // namespace
