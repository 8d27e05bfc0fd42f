#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace quirn::test {

// fake_ai_provider.py on loopback, over HTTP or (with a certificate and
// key) HTTPS, started and stopped by each test that uses it.
class FakeAIProvider {
public:
  FakeAIProvider(const QString &certFile = {}, const QString &keyFile = {});
  ~FakeAIProvider();

  bool running() const { return port_ != 0; }
  quint16 port() const { return port_; }
  // The provider's base address ("http://127.0.0.1:PORT", or https with
  // `host` for a certificate issued to a name).
  QUrl base(const QString &host = QStringLiteral("127.0.0.1")) const;
  // Appends steps: {"status", "body", "answer", "headers", "delay", "drop"}.
  void script(const QJsonArray &steps);
  void reset();
  // Every request so far: {"method", "path", "query", "headers" (lower-case
  // names), "body" (text)}.
  QJsonArray requests();
  // The last request's body as JSON.
  QJsonObject lastBody();

private:
  QByteArray control(const QString &method, const QString &path, const QByteArray &body = {});
  QProcess process_;
  bool tls_ = false;
  quint16 port_ = 0;
  quint16 controlPort_ = 0;
};

} // namespace quirn::test
