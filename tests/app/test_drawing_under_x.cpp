// How the real quirn draws on an X server whose only OpenGL is Mesa's
// llvmpipe (Xvfb), and with GL off on the X connection: with Qt Quick's
// software renderer, which draws the window, unless the environment asks
// for a backend. What Qt Quick loaded is read from its own report
// (QSG_INFO).
#include "model/app_folder.h"
#include "ui/list/support/screenshots.h"
#include "support/under_x.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// The program also keeps small helper windows of that title: the main
// window is the largest.
WId largestWindowNamedQuirn() {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
  if (!p.waitForFinished(30000)) return 0;
  static const QRegularExpression line(QStringLiteral("(0x[0-9a-f]+) \"Quirn\":.*\\)\\s+(\\d+)x(\\d+)"));
  WId best = 0;
  qint64 area = 0;
  for (auto m = line.globalMatch(QString::fromUtf8(p.readAll())); m.hasNext();) {
    const auto hit = m.next();
    const qint64 a = hit.captured(2).toLongLong() * hit.captured(3).toLongLong();
    if (a > area) area = a, best = WId(hit.captured(1).toULongLong(nullptr, 16));
  }
  return best;
}

TEST(DrawingUnderX, ProcessorOrNoOpenGLDrawsInSoftwareAndAnAskedBackendIsKept) {
  if (test::ranUnderX(600000, false)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  enum class Drawn { software, openGL };
  struct Row {
    const char *name;
    QStringList set;  // NAME=VALUE
    Drawn drawn;
    const char *logged;
  };
  const QList<Row> rows = {
      {"OpenGL on llvmpipe", {}, Drawn::software, "quirn: drawing with software renderer: OpenGL is llvmpipe"},
      {"OpenGL asked for", {"QSG_RHI_BACKEND=opengl"}, Drawn::openGL, "quirn: drawing with Qt Quick's default (as QSG_RHI_BACKEND asks)"},
      {"GL off on the X connection", {"QT_XCB_GL_INTEGRATION=none"}, Drawn::software, "quirn: drawing with software renderer: no OpenGL context could be made"},
  };
  for (const Row &row : rows) {
    QProcessEnvironment env = test::underXEnvironment();
    env.remove("QT_QUICK_BACKEND");
    env.remove("QT_XCB_GL_INTEGRATION");
    for (const QString &kv : row.set) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    env.insert("QSG_INFO", "1");
    // Mesa's driver keeps a block past the leak check; its suppression
    // needs full stacks.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
    QFile::remove(logFilePath());

    QProcess quirn;
    quirn.setProcessEnvironment(env);
    quirn.start(test::quirnProgram(), {});
    ASSERT_TRUE(quirn.waitForStarted()) << row.name;
    QString report;
    const auto loaded = [&] {
      report += QString::fromUtf8(quirn.readAllStandardError());
      return report.contains(QLatin1String("Loading backend software")) ||
             report.contains(QLatin1String("Created OpenGL context"));
    };
    ASSERT_TRUE(QTest::qWaitFor(loaded, 120000)) << row.name << ": Qt Quick loaded no backend:\n" << qPrintable(report);
    if (row.drawn == Drawn::openGL) {
      // OpenGL on the processor under the sanitizers draws too slowly to
      // wait for; which backend was loaded is what this row asks.
      quirn.kill();
      quirn.waitForFinished(60000);
    }
    const bool drawn = row.drawn == Drawn::openGL || test::waitForFirstFrame(quirn, logFilePath());
    const WId window = row.drawn == Drawn::software && drawn ? largestWindowNamedQuirn() : 0;
    // The X server shows the frame a little after the program logs it.
    QImage img;
    if (window)
      QTest::qWaitFor([&] {
        img = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
        return test::distinctColours(img) > 12;
      }, 60000);
    if (row.drawn == Drawn::software) {
      quirn.terminate();
      EXPECT_TRUE(quirn.waitForFinished(120000)) << row.name << ": quirn did not quit";
      EXPECT_EQ(quirn.exitCode(), 0) << row.name << qPrintable(report);
    }
    report += QString::fromUtf8(quirn.readAllStandardError());
    const QString log = test::readText(logFilePath());
    ASSERT_TRUE(drawn) << row.name << ": no first frame; log:\n" << qPrintable(log) << qPrintable(report);

    EXPECT_TRUE(log.contains(QLatin1String(row.logged))) << row.name << ": log:\n" << qPrintable(log);
    const bool software = report.contains(QLatin1String("Loading backend software"));
    const bool openGL = report.contains(QLatin1String("Created OpenGL context"));
    EXPECT_EQ(software, row.drawn == Drawn::software) << row.name << ":\n" << qPrintable(report);
    EXPECT_EQ(openGL, row.drawn == Drawn::openGL) << row.name << ":\n" << qPrintable(report);
    if (row.drawn == Drawn::openGL) continue;
    ASSERT_FALSE(img.isNull()) << row.name << ": no window titled Quirn on the display";
    EXPECT_GT(test::distinctColours(img), 12) << row.name << ": the window looks blank";

  }
}

}  // namespace
