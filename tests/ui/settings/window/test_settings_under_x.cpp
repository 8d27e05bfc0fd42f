// The real quirn program on an X server (Xvfb through xvfb-run) with three
// accounts of a generated store: its settings window opened by Ctrl+, and
// each of its nine tabs chosen with the pointer through xdotool, in light and
// dark and at text scales 1.0 and 1.25. Each tab is grabbed from the X server
// for a person to look at, and checked for a blank window and for a tab
// click that changed nothing. The test program starts itself again under
// xvfb-run; that second run starts quirn.
#include "bench/store_fixture/fixture_gen.h"
#include "model/app_folder.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

const char *const kTabs[] = {"general", "accounts", "writing", "ai",        "rules",
                             "sidebar", "shortcuts", "appearance", "privacy"};
constexpr int kWindowWidth = 780;

QString shotDir() {
  const QString dir = test::binaryDir() + "/tests/ui/settings/screenshots";
  QDir().mkpath(dir);
  return dir;
}

int distinctColours(const QImage &img) {
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
  return colours.size();
}

TEST(SettingsUnderX, EveryTabOfTheRealProgramInEachLookAndSize) {
  if (test::ranUnderX(1200000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 300;
  o.accounts = 3;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);

  struct Look {
    const char *name;
    AppearanceMode appearance;
    double scale;
  };
  const Look looks[] = {{"light-1.0", AppearanceMode::light, 1.0},
                        {"dark-1.0", AppearanceMode::dark, 1.0},
                        {"light-1.25", AppearanceMode::light, 1.25},
                        {"dark-1.25", AppearanceMode::dark, 1.25}};
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name);
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    QFile::remove(logFilePath());

    QProcess quirn;
    quirn.setProcessEnvironment(test::underXEnvironment());
    quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quirn.start(test::quirnProgram(), {});
    ASSERT_TRUE(quirn.waitForStarted());
    const bool drawn = test::waitForFirstFrame(quirn, logFilePath());
    ASSERT_TRUE(drawn) << "no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
    const WId main = test::windowNamed(QStringLiteral("Quirn"));
    ASSERT_NE(main, WId(0));

    // Ctrl+, as a user opens it.
    WId settings = 0;
    for (int i = 0; i < 60 && !settings; ++i) {
      ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", QString::number(main)}));
      ASSERT_TRUE(test::xdotool({"key", "ctrl+comma"}));
      for (int j = 0; j < 20 && !settings; ++j) {
        QTest::qWait(50);
        settings = test::windowNamed(QStringLiteral("Settings"));
      }
    }
    ASSERT_NE(settings, WId(0)) << "Ctrl+, opened no settings window";
    QTest::qWait(500);

    QImage previous;
    for (int t = 0; t < int(std::size(kTabs)); ++t) {
      SCOPED_TRACE(kTabs[t]);
      // Nine equal tabs across the fixed width, the bar at the top.
      const int x = kWindowWidth * (2 * t + 1) / 18;
      ASSERT_TRUE(test::xdotool({"mousemove", "--window", QString::number(settings), QString::number(x), "14", "click", "1"}));
      QImage img;
      // Grabs until the page has changed and then stays as it is (pictures
      // and lists that load late have come in).
      for (int i = 0; i < 200; ++i) {
        QTest::qWait(150);
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(settings).toImage();
        const bool settled = !img.isNull() && now == img && now != previous;
        img = now;
        if (settled) break;
      }
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(img.width(), kWindowWidth);
      EXPECT_EQ(img.height(), 600);
      EXPECT_NE(img, previous) << "the tab click changed nothing";
      EXPECT_GT(distinctColours(img), 12) << "the window looks blank";
      EXPECT_TRUE(img.save(shotDir() + QStringLiteral("/app-settings-%1-%2.png").arg(kTabs[t], look.name)));
      previous = img;
    }

    quirn.terminate();  // SIGTERM: the orderly quit
    ASSERT_TRUE(quirn.waitForFinished(120000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0);
  }
}

}  // namespace
