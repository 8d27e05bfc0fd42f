#pragma once
// What the tests that run the real quirn on an X server (Xvfb through
// xvfb-run) share: the program, its environment there, and the X tools they
// drive it and find its windows with.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QWindow>

namespace quirn::test {

// Set for the test program's second run, the one under xvfb-run.
inline constexpr const char *kUnderXRun = "QUIRN_TEST_UNDER_X";
bool isUnderXRun();

// Outside the X server: starts the running test again under xvfb-run (one
// 1600x1000 screen, the xcb platform, no GL on the X connection, the X
// libraries' suppressions) and checks that run, which must end within
// `timeoutMs`; true. Inside: false, and the test goes on. `xdotool` says
// whether the test drives the program with it.
bool ranUnderX(int timeoutMs, bool xdotool);

// Passes a program's error output on to the test's own, as it comes, and
// keeps what QML says there about the program's own views (a binding loop,
// a failed read or assignment): each such line is a fault. Made before the
// program starts; it owns the program's error channel.
class ViewWarnings {
 public:
  explicit ViewWarnings(QProcess &program);
  ~ViewWarnings();
  ViewWarnings(const ViewWarnings &) = delete;
  ViewWarnings &operator=(const ViewWarnings &) = delete;
  // The lines so far, once the output read until now is taken in.
  QStringList lines();

 private:
  void take();
  QProcess &program_;
  QMetaObject::Connection reading_;
  QByteArray partial_;
  QStringList lines_;
};

QString quirnProgram();
QString readText(const QString &path);

// Until the started program's log at `logPath` says its first frame is drawn
// (two minutes at most: a loaded machine starts it slowly); false when it
// ended first or never drew.
bool waitForFirstFrame(const QProcess &program, const QString &logPath);

// The started program: no session bus (so no bus daemon is started for the
// display), the X server of this run, Qt Quick's software renderer and no GL
// on the X connection (Mesa's driver keeps a block past the leak check).
QProcessEnvironment underXEnvironment();

// The X window id of the top-level window titled exactly `title` (xwininfo),
// or 0.
WId windowNamed(const QString &title);

// xdotool with these arguments; whether it ran and succeeded.
bool xdotool(const QStringList &args);

// Whether a web engine renderer process runs under the process `pid`.
bool runsWebRenderer(qint64 pid);

} // namespace quirn::test
