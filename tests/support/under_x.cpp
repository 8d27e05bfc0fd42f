#include "support/under_x.h"

#include "support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace quirn::test {

bool isUnderXRun() { return qgetenv(kUnderXRun) == "1"; }

QString quirnProgram() { return binaryDir() + "/src/app/quirn"; }

QString readText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QProcessEnvironment underXEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempRoot() + "/no-session-bus");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_QUICK_BACKEND", "software");
  env.insert("QT_XCB_GL_INTEGRATION", "none");
  env.remove(kUnderXRun);
  return env;
}

WId windowNamed(const QString &title) {
  QProcess p;
  p.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return 0;
  const auto m = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-fA-F]+)")).match(QString::fromUtf8(p.readAll()));
  return m.hasMatch() ? WId(m.captured(1).toULongLong(nullptr, 16)) : 0;
}

bool xdotool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace quirn::test
