/*
 * Runs a Python snippet in a child process, feeds it the input and blocks until it ends or the
 * time limit passes.
 */
#include "peers/python_peer.h"

#include "support/test_env.h"

#include <QProcess>

namespace quirn::test {

PythonResult runPython(const QString &code, const QStringList &args, const QByteArray &input, int timeoutMs) {
  QProcess p;
  p.start(kPython, QStringList{"-c", code} + args);
  PythonResult r;
  if (!p.waitForStarted(10000)) return r;
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    r.err = "timed out";
    return r;
  }
  // After a crash the exit code means nothing; -1 keeps ok() false.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

} // namespace quirn::test
