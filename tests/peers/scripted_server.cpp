#include "peers/scripted_server.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace quirn::test {

ScriptedServer::ScriptedServer(const QString &scenario, const Tls &tls) {
  m_dir = freshDir("scripted-" + QUuid::createUuid().toString(QUuid::Id128).left(12));
  QFile f(m_dir + "/scenario.txt");
  if (!f.open(QIODevice::WriteOnly)) {
    m_error = "cannot write the scenario";
    return;
  }
  f.write(scenario.toUtf8());
  f.close();
  QStringList args{QString(QUIRN_PEERS_DIR) + "/scripted_imap.py", f.fileName(), "--log", m_dir + "/transcript.txt"};
  if (!tls.certFile.isEmpty()) args << "--cert" << tls.certFile << "--key" << tls.keyFile;
  if (tls.fromFirstByte) args << "--tls";
  m_proc = std::make_unique<QProcess>();
  m_proc->setProcessChannelMode(QProcess::SeparateChannels);
  m_proc->start(kPython, args);
  if (!m_proc->waitForStarted(10000)) {
    m_error = "python did not start";
    return;
  }
  while (!m_proc->canReadLine()) {
    if (!m_proc->waitForReadyRead(15000)) {
      m_error = "the scripted server gave no port: " + QString::fromUtf8(m_proc->readAllStandardError());
      return;
    }
  }
  m_port = quint16(m_proc->readLine().trimmed().toUInt());
}

ScriptedServer::~ScriptedServer() {
  if (m_proc && m_proc->state() != QProcess::NotRunning) {
    m_proc->kill();
    m_proc->waitForFinished(5000);
  }
  if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
}

bool ScriptedServer::finish(int msecs) {
  if (!m_proc) return false;
  if (m_proc->state() != QProcess::NotRunning && !m_proc->waitForFinished(msecs)) {
    m_proc->kill();
    m_proc->waitForFinished(5000);
    m_error = "the scripted server did not finish";
    return false;
  }
  if (m_proc->exitCode() != 0) {
    m_error = QString::fromUtf8(m_proc->readAllStandardError());
    return false;
  }
  return true;
}

QString ScriptedServer::transcript() const {
  QFile f(m_dir + "/transcript.txt");
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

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
