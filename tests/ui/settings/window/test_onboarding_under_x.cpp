// The real quirn program on an X server (Xvfb through xvfb-run) on empty data
// and config folders: its first start shows the welcome page of onboarding,
// grabbed from the X server in light and dark and at text scales 1.0 and
// 1.25 for a person to look at, and checked: not blank, darker in the dark
// look, and changed by the larger text. The test program starts itself again
// under xvfb-run; that second run starts quirn.
#include "model/app_folder.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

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

double meanLightness(const QImage &img) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3, ++n) sum += QColor(img.pixel(x, y)).lightnessF();
  return n ? sum / n : 0;
}

TEST(OnboardingUnderX, TheWelcomePageOfAFirstStartInEachLookAndSize) {
  if (test::ranUnderX(1200000, false)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_FALSE(QFile::exists(appSupportDirectory() + "/accounts.json"));
  struct Look {
    const char *name;
    AppearanceMode appearance;
    double scale;
  };
  const Look looks[] = {{"light-1.0", AppearanceMode::light, 1.0},
                        {"dark-1.0", AppearanceMode::dark, 1.0},
                        {"light-1.25", AppearanceMode::light, 1.25},
                        {"dark-1.25", AppearanceMode::dark, 1.25}};
  QMap<QString, QImage> shots;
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

    // Grabs until the picture stays as it is (the sheet's opening and its
    // mascot have settled).
    QImage img;
    for (int i = 0; i < 400; ++i) {
      QTest::qWait(250);
      const QImage now = QGuiApplication::primaryScreen()->grabWindow(main).toImage();
      const bool settled = !img.isNull() && now == img;
      img = now;
      if (settled) break;
    }
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 400);
    EXPECT_GT(img.height(), 300);
    EXPECT_GT(distinctColours(img), 12) << "the window looks blank";
    EXPECT_TRUE(img.save(shotDir() + QStringLiteral("/app-onboarding-welcome-%1.png").arg(look.name)));
    shots.insert(look.name, img);

    quirn.terminate();  // SIGTERM: the orderly quit
    ASSERT_TRUE(quirn.waitForFinished(120000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0);
    // Onboarding is not finished by quitting: the next start shows it again.
    EXPECT_FALSE(QFile::exists(appSupportDirectory() + "/accounts.json"));
  }
  for (const char *scale : {"1.0", "1.25"}) {
    SCOPED_TRACE(scale);
    const QImage light = shots.value(QStringLiteral("light-") + scale), dark = shots.value(QStringLiteral("dark-") + scale);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_LT(meanLightness(dark) + 0.2, meanLightness(light));
  }
  for (const char *look : {"light", "dark"}) {
    SCOPED_TRACE(look);
    EXPECT_NE(shots.value(QStringLiteral("%1-1.0").arg(look)), shots.value(QStringLiteral("%1-1.25").arg(look)))
        << "the larger text changed nothing";
  }
}

}  // namespace
