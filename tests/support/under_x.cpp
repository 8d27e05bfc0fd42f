/*
 * Runs a test a second time inside Xvfb and holds the helpers for that inner run. A test calls
 * ranUnderX() first and stops if it returns true; the inner process finds kUnderXRun set, gets
 * false and goes on. There it starts quirn with underXEnvironment(), polls its log with
 * waitForFirstFrame(), and then finds windows, sends input or looks for renderer processes through
 * external tools and /proc.
 */
#include "support/under_x.h"

#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace quirn::test {

bool isUnderXRun() { return qgetenv(kUnderXRun) == "1"; }

bool ranUnderX(int timeoutMs, bool xdotool) {
  if (isUnderXRun()) return false;
  // The ASSERT macros return from a void function, hence the lambda. A failed one leaves only the
  // lambda, and the function still returns true, so the outer test does not go on without an X
  // server.
  [&] {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run (Debian xvfb) is not installed";
    if (xdotool) {
      ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
          << "xdotool (Debian xdotool) is not installed";
    }
    ASSERT_TRUE(QFile::exists(quirnProgram())) << qPrintable(quirnProgram());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kUnderXRun, "1");
    // The shared test main sets offscreen only when this variable is unset, so xcb survives into
    // the inner run.
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The test programs link the web engine too: no GL on their X connection
    // either, as for quirn.
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    // Later options win: the X keyboard library's one false report is
    // suppressed for this run and the programs it starts.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":suppressions=" + sourceDir() +
                                   "/tests/ui/list/x11_asan.supp");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter below limits the inner run to this one test, so this must be called from within a
    // running test.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    run.start(xvfbRun, {"-a", "-s", "-screen 0 1600x1000x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                        QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(run.waitForFinished(timeoutMs)) << "the run under xvfb-run did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << "the run under xvfb-run failed (its output is above)";
  }();
  return true;
}

ViewWarnings::ViewWarnings(QProcess &program) : program_(program) {
  // With merged channels the error output would arrive as standard output and take() would get
  // nothing.
  program.setProcessChannelMode(QProcess::SeparateChannels);
  reading_ = QObject::connect(&program, &QProcess::readyReadStandardError, &program, [this] { take(); });
}

// The lambda holds `this`, and the process may live longer than this object.
ViewWarnings::~ViewWarnings() { QObject::disconnect(reading_); }

void ViewWarnings::take() {
  const QByteArray chunk = program_.readAllStandardError();
  std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
  partial_ += chunk;
  // A chunk may end in the middle of a line. After "x\nqrc:/Qui" the rest "qrc:/Qui" waits in
  // partial_ until "rn/A.qml\n" completes it, and only then is the line tested and kept. Decoding
  // whole lines also avoids splitting a UTF-8 character.
  for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
    const QString line = QString::fromUtf8(partial_.left(end));
    partial_.remove(0, end + 1);
    // The program's views are in its resources under Quirn/.
    if (line.contains(QLatin1String("qrc:/Quirn/"))) lines_ << line;
  }
}

// A last line without a newline stays in partial_ and is not returned.
QStringList ViewWarnings::lines() {
  take();
  return lines_;
}

QString quirnProgram() { return binaryDir() + "/src/app/quirn"; }

// A file that cannot be opened reads as empty, which lets waitForFirstFrame() poll before the log
// exists.
QString readText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QProcessEnvironment underXEnvironment() {
  // Carries over the DISPLAY that xvfb-run set, so call this in the inner run.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempRoot() + "/no-session-bus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_QUICK_BACKEND", "software");
  env.insert("QT_XCB_GL_INTEGRATION", "none");
  env.remove(kUnderXRun);
  return env;
}

bool waitForFirstFrame(const QProcess &program, const QString &logPath) {
  // 2400 rounds of 50 ms make the two minutes. qWait() runs the event loop, so the process state
  // is updated and ViewWarnings keeps reading meanwhile.
  for (int i = 0; i < 2400 && program.state() == QProcess::Running; ++i) {
    QTest::qWait(50);
    if (readText(logPath).contains(QLatin1String("quirn: first frame"))) return true;
  }
  return false;
}

WId windowNamed(const QString &title) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return 0;
  const auto m = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-fA-F]+)")).match(QString::fromUtf8(p.readAll()));
  // Base 16 accepts the 0x prefix: "0x1e00007" becomes 31457287.
  return m.hasMatch() ? WId(m.captured(1).toULongLong(nullptr, 16)) : 0;
}

bool xdotool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

bool runsWebRenderer(qint64 pid) {
  // Parents from /proc/N/stat ("N (name) state ppid ..."; the name may hold
  // spaces and brackets), then every process under `pid`.
  QHash<qint64, QList<qint64>> children;
  for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 child = name.toLongLong(&number);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
    // A process may end between the listing and the open, so a failure here just skips it.
    if (!number || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // For "42 (a b) S 7 ..." the text after the last bracket is "S 7 ...", whose field 1 is the
    // parent, 7.
    children[text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong()] << child;
  }
  QList<qint64> under = children.value(pid);
  // The list grows while it is walked, so deeper descendants are reached as well; an index stays
  // valid where an iterator would not. `pid` itself is not tested.
  for (qsizetype i = 0; i < under.size(); ++i) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(under[i]));
    // The engine's helpers rewrite their command line as one string.
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer")) return true;
    under << children.value(under[i]);
  }
  return false;
}

} // namespace quirn::test
