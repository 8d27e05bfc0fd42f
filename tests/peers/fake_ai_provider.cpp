/*
 * Runs a Python script as a child process and learns two ports from its first output line: one for
 * the client being tested, one for steering the script. The scripting and inspection methods all
 * go through control(), which blocks until the reply is in. If startup fails the ports stay 0,
 * which is what running() checks.
 */
#include "peers/fake_ai_provider.h"

#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace quirn::test {

FakeAIProvider::FakeAIProvider(const QString &certFile, const QString &keyFile) : tls_(!certFile.isEmpty()) {
  QStringList args{QStringLiteral(QUIRN_PEERS_DIR "/fake_ai_provider.py")};
  if (tls_) args << "--tls" << certFile << keyFile;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QString::fromLatin1(kPython), args);
  if (!process_.waitForStarted(30000)) return;
  // Loops until a whole line is buffered; it gives up when 30 seconds pass without new output or
  // the child exits.
  while (!process_.canReadLine() && process_.waitForReadyRead(30000)) {
  }
  const QList<QByteArray> ports = process_.readLine().trimmed().split(' ');
  if (ports.size() != 2) return;
  port_ = quint16(ports[0].toUInt());
  controlPort_ = quint16(ports[1].toUInt());
}

FakeAIProvider::~FakeAIProvider() {
  process_.closeWriteChannel();
  // The child gets 10 seconds to leave by itself once its input is closed, and only then is
  // killed.
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(10000);
  }
}

QUrl FakeAIProvider::base(const QString &host) const {
  return QUrl(QStringLiteral("%1://%2:%3").arg(tls_ ? "https" : "http", host).arg(port_));
}

QByteArray FakeAIProvider::control(const QString &method, const QString &path, const QByteArray &body) {
  QNetworkAccessManager nam;
  // The control port is spoken to in plain HTTP even when tls_ is set.
  QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(controlPort_).arg(path)));
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply *reply = method == "POST" ? nam.post(req, body) : nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // Bounds the wait: after 60 seconds the loop ends and whatever has arrived is returned, possibly
  // nothing.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  const QByteArray out = reply->readAll();
  delete reply;
  return out;
}

void FakeAIProvider::script(const QJsonArray &steps) {
  control("POST", "/script", QJsonDocument(steps).toJson(QJsonDocument::Compact));
}

void FakeAIProvider::reset() { control("POST", "/reset"); }

QJsonArray FakeAIProvider::requests() { return QJsonDocument::fromJson(control("GET", "/requests")).array(); }

QJsonObject FakeAIProvider::lastBody() {
  const QJsonArray all = requests();
  if (all.isEmpty()) return {};
  // The recorded body is text inside the JSON list, so it needs a second parse; a body that is not
  // a JSON object gives an empty one.
  return QJsonDocument::fromJson(all.last().toObject().value("body").toString().toUtf8()).object();
}

} // namespace quirn::test
