// The real quirn program on an X server (Xvfb through xvfb-run) with a
// generated store and its settings in temporary XDG folders: one start per
// layout, appearance and text scale, a grab of its window from the X server
// for a person to look at, and pixel checks for a blank window or unreadable
// text. The test program starts itself again under xvfb-run on the xcb
// platform; that second run starts quirn and grabs its window. Toasts are
// shown by the in-process screenshots (test_main_window).
#include "bench/store_fixture/fixture_gen.h"
#include "model/app_folder.h"
#include "settings/prefs.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "support/under_x.h"
#include "ui/theme/theme_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace quirn;
using quirn::test::commonColour;
using quirn::test::distinctColours;
using quirn::test::shotDir;

namespace {

TEST(AppUnderX, ScreenshotsOfTheRealProgram) {
  if (test::ranUnderX(480000, false)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 600;
  o.accounts = 2;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);

  struct Shot {
    const char *name;
    MailLayout layout;
    AppearanceMode appearance;
    double scale;
  };
  const QList<Shot> shots = {
      {"panels-light-1.0", MailLayout::panels, AppearanceMode::light, 1.0},
      {"panels-dark-1.0", MailLayout::panels, AppearanceMode::dark, 1.0},
      {"panels-light-1.25", MailLayout::panels, AppearanceMode::light, 1.25},
      {"panels-dark-1.25", MailLayout::panels, AppearanceMode::dark, 1.25},
      {"wide-light-1.0", MailLayout::wide, AppearanceMode::light, 1.0},
      {"wide-dark-1.0", MailLayout::wide, AppearanceMode::dark, 1.0},
      {"wide-light-1.25", MailLayout::wide, AppearanceMode::light, 1.25},
      {"wide-dark-1.25", MailLayout::wide, AppearanceMode::dark, 1.25},
      {"today-light-1.0", MailLayout::today, AppearanceMode::light, 1.0},
      {"today-dark-1.0", MailLayout::today, AppearanceMode::dark, 1.0},
      {"today-light-1.25", MailLayout::today, AppearanceMode::light, 1.25},
      {"today-dark-1.25", MailLayout::today, AppearanceMode::dark, 1.25},
  };
  bool rendererChecked = false;
  for (const Shot &s : shots) {
    // The program reads these from the settings file of the shared
    // XDG_CONFIG_HOME (each write is synced at once).
    Prefs::shared().setLayout(s.layout);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    QFile::remove(logFilePath());

    QProcess quirn;
    quirn.setProcessEnvironment(test::underXEnvironment());
    test::ViewWarnings warnings(quirn);
    quirn.start(test::quirnProgram(), {});
    ASSERT_TRUE(quirn.waitForStarted()) << s.name;
    const bool drawn = test::waitForFirstFrame(quirn, logFilePath());
    ASSERT_TRUE(drawn) << s.name << ": no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
    QTest::qWait(500);  // later frames: fonts and avatars settled
    // The window's warm page starts the renderer of message bodies by itself:
    // this layout shows no conversation at its start, so nothing else could.
    if (s.layout == MailLayout::today && !rendererChecked) {
      rendererChecked = true;
      EXPECT_TRUE(QTest::qWaitFor([&] { return test::runsWebRenderer(quirn.processId()); }, 120000))
          << s.name << ": no renderer for message bodies runs";
    }

    const WId window = test::windowNamed(QStringLiteral("Quirn"));
    ASSERT_NE(window, WId(0)) << s.name << ": no window titled Quirn on the display";
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    ASSERT_FALSE(img.isNull()) << s.name;
    ASSERT_GT(img.width(), 200) << s.name;
    ASSERT_GT(img.height(), 200) << s.name;
    EXPECT_TRUE(img.save(shotDir() + "/app-" + s.name + ".png")) << s.name;
    EXPECT_GT(distinctColours(img), 12) << s.name << ": the window looks blank";
    ThemeBridge theme(Prefs::shared());
    theme.setDark(s.appearance == AppearanceMode::dark);
    const QColor canvas = commonColour(img, QRect(img.width() - 40, img.height() - 80, 24, 24));
    EXPECT_GT(std::abs(canvas.lightness() - theme.primary().lightness()), 120)
        << s.name << ": text would be unreadable on " << canvas.name().toStdString();

    quirn.terminate();  // SIGTERM: the orderly quit
    ASSERT_TRUE(quirn.waitForFinished(60000)) << s.name << ": quirn did not quit";
    EXPECT_TRUE(warnings.lines().isEmpty()) << qPrintable(warnings.lines().join('\n'));
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit) << s.name;
    EXPECT_EQ(quirn.exitCode(), 0) << s.name;
    std::printf("%s: %s\n", s.name,
                qPrintable(QRegularExpression(QStringLiteral("first frame \\d+ ms after start"))
                               .match(test::readText(logFilePath()))
                               .captured(0)));
  }
}

}  // namespace
