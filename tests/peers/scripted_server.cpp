/*
 * Writes the scenario to a fresh folder, starts a Python script on it and reads the port from the
 * script's first output line. A constructor that fails sets error_ and leaves port_ at 0. finish()
 * turns the script's exit code into a verdict, and transcript() reads a log in the same folder, so
 * both must be called before the destructor removes it.
 */
#include "peers/scripted_server.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace quirn::test {

ScriptedServer::ScriptedServer(const QString &scenario, const TLS &tls) {
  dir_ = freshDir("scripted-" + QUuid::createUuid().toString(QUuid::Id128).left(12));
  QFile f(dir_ + "/scenario.txt");
  if (!f.open(QIODevice::WriteOnly)) {
    error_ = "cannot write the scenario";
    return;
  }
  f.write(scenario.toUtf8());
  // Closing flushes the scenario to disk before the script opens it.
  f.close();
  QStringList args{QString(QUIRN_PEERS_DIR) + "/scripted_imap.py", f.fileName(), "--log", dir_ + "/transcript.txt"};
  if (!tls.certFile.isEmpty()) args << "--cert" << tls.certFile << "--key" << tls.keyFile;
  if (tls.fromFirstByte) args << "--tls";
  proc_ = std::make_unique<QProcess>();
  // Standard output carries the port, so error text has to stay on its own channel.
  proc_->setProcessChannelMode(QProcess::SeparateChannels);
  proc_->start(kPython, args);
  if (!proc_->waitForStarted(10000)) {
    error_ = "python did not start";
    return;
  }
  while (!proc_->canReadLine()) {
    if (!proc_->waitForReadyRead(15000)) {
      error_ = "the scripted server gave no port: " + QString::fromUtf8(proc_->readAllStandardError());
      return;
    }
  }
  port_ = quint16(proc_->readLine().trimmed().toUInt());
}

ScriptedServer::~ScriptedServer() {
  if (proc_ && proc_->state() != QProcess::NotRunning) {
    proc_->kill();
    proc_->waitForFinished(5000);
  }
  if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
}

bool ScriptedServer::finish(int msecs) {
  if (!proc_) return false;
  // A script still running after msecs is killed and counts as a failure.
  if (proc_->state() != QProcess::NotRunning && !proc_->waitForFinished(msecs)) {
    proc_->kill();
    proc_->waitForFinished(5000);
    error_ = "the scripted server did not finish";
    return false;
  }
  if (proc_->exitCode() != 0) {
    error_ = QString::fromUtf8(proc_->readAllStandardError());
    return false;
  }
  return true;
}

QString ScriptedServer::transcript() const {
  QFile f(dir_ + "/transcript.txt");
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// CR, LF and backslash become two-character escapes, which keeps the step on one line: the bytes
// a, CR, LF give "SJ: a\r\n" spelled out, then one real newline.
QString ScriptedServer::sendBytes(const QByteArray &bytes) {
  QString out = QStringLiteral("SJ: ");
  for (char c : bytes) {
    if (c == '\r')
      out += QStringLiteral("\\r");
    else if (c == '\n')
      out += QStringLiteral("\\n");
    else if (c == '\\')
      out += QStringLiteral("\\\\");
    else
      out += QChar::fromLatin1(c);
  }
  return out + QLatin1Char('\n');
}

} // namespace quirn::test
