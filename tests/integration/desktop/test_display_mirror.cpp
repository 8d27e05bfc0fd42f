// The quiet test's mirror check against a real X server: the test starts
// itself again under xvfb-run on the xcb platform, once per layout of X
// screens and of monitors that xrandr adds there. Xvfb drives one output per
// screen, so a monitor over two outputs is shown by the table of
// monitorsMirrored in the presenter's tests; two monitors over one area, as
// `xrandr --setmonitor` makes them, are shown here. (Xvfb drops such
// monitors when its last client leaves: each xrandr call here runs while
// this test's own connection is open.)
#include "integration/new_mail_presenter.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

constexpr const char *kInnerRun = "QUIRN_TEST_MIRROR_UNDER_X";
constexpr const char *kExpected = "QUIRN_TEST_MIRROR_MONITORS";
constexpr const char *kAdded = "QUIRN_TEST_MIRROR_ADD";        // xrandr --setmonitor specs, ';' between
constexpr const char *kMirrored = "QUIRN_TEST_MIRROR_MIRRORED";  // "1" when the layout is a mirror

TEST(DisplayMirror, MonitorsOfTheXServer) {
  if (qgetenv(kInnerRun) != "1") {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run (Debian xvfb) is not installed";
    struct Layout {
      const char *name;
      QString screens;
      int monitors;
      QString added = {};
      bool mirrored = false;
    };
    // Two X screens of one size have their own coordinates: the same area
    // on each is no mirror.
    const Layout layouts[] = {
        {"one screen", "-screen 0 1280x800x24", 1},
        {"two X screens of one size", "-screen 0 1280x800x24 -screen 1 1280x800x24", 2},
        {"two monitors side by side", "-screen 0 1280x800x24", 3,
         "LEFT 640/169x800/211+0+0 none;RIGHT 640/169x800/211+640+0 none"},
        {"two monitors over one area", "-screen 0 1280x800x24", 3,
         "TWIN-A 640/169x800/211+0+0 none;TWIN-B 640/169x800/211+0+0 none", true},
        {"a monitor over the whole screen beside the screen's own", "-screen 0 1280x800x24", 2,
         "COPY 1280/338x800/211+0+0 none", true},
    };
    for (const Layout &l : layouts) {
      SCOPED_TRACE(l.name);
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(kInnerRun, "1");
      env.insert(kExpected, QString::number(l.monitors));
      env.insert(kAdded, l.added);
      env.insert(kMirrored, l.mirrored ? "1" : "0");
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":suppressions=" + test::sourceDir() +
                                     "/tests/ui/list/x11_asan.supp");
      QProcess run;
      run.setProcessEnvironment(env);
      run.setProcessChannelMode(QProcess::ForwardedChannels);
      run.start(xvfbRun, {"-a", "-s", l.screens + " -nolisten tcp", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=DisplayMirror.MonitorsOfTheXServer"});
      ASSERT_TRUE(run.waitForStarted());
      ASSERT_TRUE(run.waitForFinished(600000)) << "the run under xvfb-run did not end";
      EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(run.exitCode(), 0) << "the run under xvfb-run failed (its output is above)";
    }
    return;
  }

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);

  MailMessage m;
  m.id = "m1";
  m.subject = "Lunch";
  m.from.email = "ada@example.org";
  m.category = MailCategory::important;
  m.date = QDateTime::currentDateTimeUtc();

  const QStringList added = qEnvironmentVariable(kAdded).split(u';', Qt::SkipEmptyParts);
  for (const QString &spec : added) {
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + spec.split(u' '));
    ASSERT_TRUE(xrandr.waitForFinished(60000) && xrandr.exitCode() == 0) << spec.toStdString();
  }
  const bool mirrored = qgetenv(kMirrored) == "1";

  const QList<DisplayMonitor> monitors = x11Monitors(x11->connection());
  ASSERT_EQ(monitors.size(), qEnvironmentVariableIntValue(kExpected));
  if (added.isEmpty())
    for (const DisplayMonitor &d : monitors) {
      EXPECT_EQ(d.area, QRect(0, 0, 1280, 800));
      EXPECT_EQ(d.outputs, 1);
    }
  EXPECT_EQ(displayMirrored(), mirrored);

  // The desktop's own sharing source: with the quiet setting on, mail is
  // announced unless the display is mirrored.
  Prefs prefs;
  prefs.setQuietWhileSharing(true);
  prefs.setNotchEnabled(false);
  prefs.setNotifications(true);
  NewMailPresenter::Outlets outlets = NewMailPresenter::desktopOutlets();
  int sounds = 0, posts = 0;
  outlets.playSound = [&] { ++sounds; };
  outlets.postNotification = [&](const NotificationResponses::Post &) { ++posts; };
  NewMailPresenter presenter(prefs, std::move(outlets));
  EXPECT_EQ(presenter.isScreenSharing(), mirrored);
  presenter.present({m}, std::nullopt);
  EXPECT_EQ(sounds, mirrored ? 0 : 1);
  EXPECT_EQ(posts, mirrored ? 0 : 1);
}

}  // namespace
