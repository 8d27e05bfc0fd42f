#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace quirn::test {

// Runs scripted_imap.py (a mail server that follows a written scenario) on a
// loopback port the OS picks. The scenario format is described in the script.
class ScriptedServer {
public:
  struct Tls {
    QString certFile;
    QString keyFile;
    bool fromFirstByte = false;  // else only after an "X: starttls" step
  };

  // One scenario line that sends bytes exactly as given (escaped for the script).
  static QString sendBytes(const QByteArray &bytes);

  ScriptedServer(const QString &scenario, const Tls &tls);
  explicit ScriptedServer(const QString &scenario) : ScriptedServer(scenario, Tls{}) {}
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer &) = delete;
  ScriptedServer &operator=(const ScriptedServer &) = delete;

  bool isRunning() const { return m_port != 0; }
  QString host() const { return QStringLiteral("127.0.0.1"); }
  quint16 port() const { return m_port; }
  const QString &error() const { return m_error; }

  // Waits for the script to end; true when every step of every connection
  // matched. The transcript holds what the client sent, line by line.
  bool finish(int msecs = 10000);
  QString transcript() const;

private:
  std::unique_ptr<QProcess> m_proc;
  QString m_dir;
  QString m_error;
  quint16 m_port = 0;
};

} // namespace quirn::test
