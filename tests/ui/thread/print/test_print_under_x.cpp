// The real quirn program on an X server (Xvfb through xvfb-run) with a
// generated store: a conversation clicked in the list, Ctrl+P typed with
// xdotool opens the print dialog; Escape closes it with nothing printed and
// the program running on; as the control, the same dialog confirmed with
// Return does write the printout to the file it offers. The test program
// starts itself again under xvfb-run on the xcb platform; that run starts
// quirn.
#include "bench/store_fixture/fixture_gen.h"
#include "model/app_folder.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

constexpr int kWaitMs = 120000;

// Whether the window is mapped (shown), by xwininfo's "Map State".
bool viewable(WId window) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return false;
  return QString::fromUtf8(p.readAll()).contains(QLatin1String("IsViewable"));
}

// The display's windows, for a failure's message.
QString windowTree() {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
  return p.waitForFinished(10000) ? QString::fromUtf8(p.readAll()) : QString();
}

bool xdotool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
  if (!ok) ADD_FAILURE() << "xdotool " << qPrintable(args.join(' ')) << ": " << p.readAllStandardError().toStdString();
  return ok;
}

bool waitFor(const std::function<bool()> &done, int ms = kWaitMs) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (done()) return true;
    QTest::qWait(100);
  }
  return done();
}

// Every file under `dir`, recursively.
QStringList filesUnder(const QString &dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

void save(const QImage &img, const QString &name) {
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + "/" + name + ".png")) << name.toStdString();
}

TEST(PrintUnderX, CtrlPOpensThePrintDialogAndEscapePrintsNothing) {
  if (test::ranUnderX(600000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 200;
  o.accounts = 1;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);
  Prefs::shared().setLayout(MailLayout::panels);
  Prefs::shared().setAppearance(AppearanceMode::light);
  QFile::remove(logFilePath());

  // The dialog offers a file in the working folder (under the home): both
  // are this test's own, so any printout written shows up here.
  const QString home = test::freshDir("print-home");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + test::tempRoot() + "/no-session-bus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_QUICK_BACKEND", "software");
  env.insert("QT_XCB_GL_INTEGRATION", "none");
  env.remove(test::kUnderXRun);
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setWorkingDirectory(home);
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(test::quirnProgram(), {});
  ASSERT_TRUE(quirn.waitForStarted());
  ASSERT_TRUE(waitFor([&] {
    return quirn.state() != QProcess::Running || test::readText(logFilePath()).contains(QLatin1String("quirn: first frame"));
  })) << "no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
  ASSERT_EQ(quirn.state(), QProcess::Running) << qPrintable(test::readText(logFilePath()));
  QTest::qWait(500);
  const WId window = test::windowNamed(QStringLiteral("Quirn"));
  ASSERT_NE(window, WId(0));
  const QString id = QString::number(window);

  // With nothing selected Ctrl+P has nothing to print: no dialog.
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "1000", "700", "click", "1"}));
  ASSERT_TRUE(xdotool({"key", "ctrl+p"}));
  QTest::qWait(3000);  // a dialog would be up long before
  EXPECT_EQ(test::windowNamed(QStringLiteral("Print")), WId(0)) << "a dialog with no conversation selected";

  // The first conversation of the list.
  ASSERT_TRUE(xdotool({"mousemove", "--window", id, "480", "190", "click", "1"}));
  QTest::qWait(3000);  // the conversation shown
  save(QGuiApplication::primaryScreen()->grabWindow(window).toImage(), "print-conversation-selected");

  struct Row {
    const char *name;
    const char *key;  // what closes the dialog
    bool printed;
  };
  const Row rows[] = {{"escape", "Escape", false}, {"return", "Return", true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // The keyboard back to the main window, as a window manager gives it
    // back when a dialog closes (Xvfb runs none).
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", id}));
    ASSERT_TRUE(xdotool({"key", "ctrl+p"}));
    WId dialog = 0;
    ASSERT_TRUE(waitFor([&] { return (dialog = test::windowNamed(QStringLiteral("Print"))) != 0 && viewable(dialog); }))
        << "no print dialog on the display; windows:\n"
        << qPrintable(windowTree()) << "log:\n" << qPrintable(test::readText(logFilePath()));
    QTest::qWait(1000);  // drawn and given the keyboard
    save(QGuiApplication::primaryScreen()->grabWindow(dialog).toImage(), QString("print-dialog-") + r.name);
    // Typed as the user would, into the dialog that has the keyboard.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(dialog)}));
    ASSERT_TRUE(xdotool({"key", r.key}));
    ASSERT_TRUE(waitFor([&] { return test::windowNamed(QStringLiteral("Print")) == 0; })) << "the dialog stayed";
    if (r.printed) {
      // The control: a confirmed dialog does write the file this test looks for.
      ASSERT_TRUE(waitFor([&] {
        const QStringList files = filesUnder(home);
        return files.size() == 1 && QFileInfo(files.first()).size() > 0;
      })) << qPrintable(filesUnder(home).join('\n'));
      EXPECT_TRUE(filesUnder(home).first().endsWith(QLatin1String(".pdf"))) << qPrintable(filesUnder(home).first());
    } else {
      QTest::qWait(3000);  // a printout would have begun by now
      EXPECT_EQ(filesUnder(home), QStringList()) << "written after Escape";
    }
    EXPECT_EQ(quirn.state(), QProcess::Running) << "quirn ended; log:\n" << qPrintable(test::readText(logFilePath()));
    EXPECT_NE(test::windowNamed(QStringLiteral("Quirn")), WId(0));
  }

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
  EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quirn.exitCode(), 0);
}

}  // namespace
