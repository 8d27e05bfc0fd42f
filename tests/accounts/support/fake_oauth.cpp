/*
 * Runs the Python OAuth server as a child process, points both provider settings at it, and
 * supplies the event-loop helpers that tests wait with. The constructor reads the port from the
 * first line the script prints and then registers the endpoints; the destructor clears them before
 * it ends the process. Control and statistics calls go through http(), which waits in
 * awaitCondition(), so the caller's events keep running meanwhile.
 */
#include "support/fake_oauth.h"

#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace quirn::test {

namespace {

QByteArray http(const QString &method, const QUrl &url, const QByteArray &body = {}) {
  QNetworkAccessManager nam;
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply *reply = method == "POST" ? nam.post(req, body) : nam.get(req);
  awaitCondition([&] { return reply->isFinished(); });
  const QByteArray out = reply->readAll();
  delete reply;
  return out;
}

} // namespace

FakeOAuthServer::FakeOAuthServer() {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QString::fromLatin1(kPython), {sourceDir() + "/tests/accounts/fake_oauth_server.py"});
  // An early return here or below leaves port_ at 0: running() is then false and no provider has
  // been overridden.
  if (!process_.waitForStarted(10000)) return;
  if (!process_.waitForReadyRead(10000)) return;
  // toUInt() gives 0 for text that is not a number, so a garbled first line also counts as not
  // running.
  port_ = quint16(process_.readLine().trimmed().toUInt());
  if (!port_) return;
  for (bool google : {true, false}) {
    OAuthProvider p;
    p.authorizeEndpoint = url("/authorize");
    p.tokenEndpoint = url("/token");
    p.clientID = QString::fromLatin1(kClientID);
    p.scope = google ? "https://mail.google.com/ openid email profile" : "offline_access openid";
    p.prompt = google ? "consent" : "select_account";
    p.offlineAccess = google;
    OAuthFlow::setProvider(google, p);
  }
}

FakeOAuthServer::~FakeOAuthServer() {
  OAuthFlow::setProvider(true, std::nullopt);
  OAuthFlow::setProvider(false, std::nullopt);
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QUrl FakeOAuthServer::url(const QString &path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

void FakeOAuthServer::setMode(const QJsonObject &mode) {
  http("POST", url("/mode"), QJsonDocument(mode).toJson());
}

QJsonObject FakeOAuthServer::stats() { return QJsonDocument::fromJson(http("GET", url("/stats"))).object(); }

bool followInBrowser(const QUrl &url) {
  // Deferred like a real browser: the flow's listener must already be waiting.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [url] {
        // On the heap because the request outlives this lambda; the finished handler releases both
        // objects.
        auto *nam = new QNetworkAccessManager;
        QNetworkRequest req(url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = nam->get(req);
        QObject::connect(reply, &QNetworkReply::finished, nam, [nam, reply] {
          reply->deleteLater();
          nam->deleteLater();
        });
      },
      Qt::QueuedConnection);
  // Means that the request was queued, not that it succeeded.
  return true;
}

bool awaitCondition(const std::function<bool()> &done) {
  QDeadlineTimer safety(60000);
  if (done()) return true;
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || safety.hasExpired()) loop.quit();
  });
  tick.start();
  loop.exec();
  // Asked once more, so running out of the 60 s gives false unless the condition has come true by
  // then.
  return done();
}

} // namespace quirn::test
