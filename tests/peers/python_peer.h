#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quirn::test {

struct PythonResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
  bool ok() const { return exitCode == 0; }
};

// Runs Python code with the Debian interpreter (code is passed with -c; args
// become sys.argv[1:]) and waits for it.
PythonResult runPython(const QString &code, const QStringList &args = {}, const QByteArray &input = {},
                       int timeoutMs = 120000);

} // namespace quirn::test
