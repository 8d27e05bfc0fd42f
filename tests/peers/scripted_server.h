#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace quirn::test {

// Runs scripted_imap.py (a mail server that follows a written scenario) on a
// loopback port the OS picks. The scenario format is described in the script.
class ScriptedServer {
public:
  struct TLS {
    QString certFile;
    QString keyFile;
    bool fromFirstByte = false;  // else only after an "X: starttls" step
  };

  // One scenario line that sends bytes exactly as given (escaped for the script).
  static QString sendBytes(const QByteArray &bytes);

  ScriptedServer(const QString &scenario, const TLS &tls);
  explicit ScriptedServer(const QString &scenario) : ScriptedServer(scenario, TLS{}) {}
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer &) = delete;
  ScriptedServer &operator=(const ScriptedServer &) = delete;

  bool isRunning() const { return port_ != 0; }
  QString host() const { return QStringLiteral("127.0.0.1"); }
  quint16 port() const { return port_; }
  const QString &error() const { return error_; }

  // Waits for the script to end; true when every step of every connection
  // matched. The transcript holds what the client sent, line by line.
  bool finish(int msecs = 10000);
  QString transcript() const;

private:
  std::unique_ptr<QProcess> proc_;
  QString dir_;
  QString error_;
  quint16 port_ = 0;
};

} // namespace quirn::test
