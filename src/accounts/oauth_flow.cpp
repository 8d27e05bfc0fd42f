#include "accounts/oauth_flow.h"

#include "protocols/mail_net_error.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <mutex>

#ifndef QUIRN_GOOGLE_CLIENT_ID
#define QUIRN_GOOGLE_CLIENT_ID ""
#define QUIRN_MICROSOFT_CLIENT_ID ""
#define QUIRN_GOOGLE_AUTH_URL "https://accounts.google.com/o/oauth2/v2/auth"
#define QUIRN_GOOGLE_TOKEN_URL "https://oauth2.googleapis.com/token"
#define QUIRN_MICROSOFT_AUTH_URL "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
#define QUIRN_MICROSOFT_TOKEN_URL "https://login.microsoftonline.com/common/oauth2/v2.0/token"
#endif

namespace quirn {

namespace {

const QString kCancelled = QStringLiteral("Sign-in was cancelled.");

// The browser's request for the redirect is small; anything larger is not it.
constexpr qsizetype kMaxCallbackRequest = 16384;

std::mutex providerMutex;
std::optional<OAuthProvider> providerOverride[2];

OAuthProvider builtInProvider(bool google) {
  OAuthProvider p;
  if (google) {
    p.authorizeEndpoint = QUrl(QStringLiteral(QUIRN_GOOGLE_AUTH_URL));
    p.tokenEndpoint = QUrl(QStringLiteral(QUIRN_GOOGLE_TOKEN_URL));
    p.clientID = QStringLiteral(QUIRN_GOOGLE_CLIENT_ID).trimmed();
    p.scope = QStringLiteral("https://mail.google.com/ openid email profile");
    p.prompt = QStringLiteral("consent");
    p.offlineAccess = true;
  } else {
    p.authorizeEndpoint = QUrl(QStringLiteral(QUIRN_MICROSOFT_AUTH_URL));
    p.tokenEndpoint = QUrl(QStringLiteral(QUIRN_MICROSOFT_TOKEN_URL));
    p.clientID = QStringLiteral(QUIRN_MICROSOFT_CLIENT_ID).trimmed();
    p.scope = QStringLiteral("offline_access openid email profile "
                             "https://outlook.office.com/IMAP.AccessAsUser.All "
                             "https://outlook.office.com/SMTP.Send");
    p.prompt = QStringLiteral("select_account");
  }
  return p;
}

template <typename T> void fail(QPromise<T> &promise, std::exception_ptr error) {
  promise.setException(error);
  promise.finish();
}

} // namespace

struct OAuthFlow::Pending {
  bool google = true;
  QString verifier;
  QString state;
  QString redirect;
  QTcpServer *server = nullptr;
  QTimer *timer = nullptr;
  QTcpSocket *socket = nullptr;
  QByteArray request;
  std::shared_ptr<QPromise<OAuthTokens>> promise;
};

OAuthFlow::OAuthFlow(QObject *parent)
    : QObject(parent), opener_([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

OAuthFlow::~OAuthFlow() { cancel(); }

void OAuthFlow::setBrowserOpener(BrowserOpener opener) { opener_ = std::move(opener); }
void OAuthFlow::setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

quint16 OAuthFlow::listenerPort() const {
  return pending_ && pending_->server ? pending_->server->serverPort() : 0;
}

OAuthProvider OAuthFlow::provider(bool google) {
  std::lock_guard g(providerMutex);
  OAuthProvider p = providerOverride[google] ? *providerOverride[google] : builtInProvider(google);
  p.clientID = p.clientID.trimmed();
  return p;
}

void OAuthFlow::setProvider(bool google, std::optional<OAuthProvider> override) {
  std::lock_guard g(providerMutex);
  providerOverride[google] = std::move(override);
}

QString OAuthFlow::clientID(bool google) { return provider(google).clientID; }

QString OAuthFlow::redirectURI(quint16 port) { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }

QFuture<OAuthTokens> OAuthFlow::tokenRequest(bool google, const QList<std::pair<QString, QString>> &fields,
                                             const std::optional<QString> &fallbackRefresh) {
  auto promise = std::make_shared<QPromise<OAuthTokens>>();
  promise->start();
  QFuture<OAuthTokens> future = promise->future();

  auto *nam = new QNetworkAccessManager;
  QNetworkRequest request(provider(google).tokenEndpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  request.setTransferTimeout(60000);
  QNetworkReply *reply = nam->post(request, formBody(fields));
  QObject::connect(reply, &QNetworkReply::finished, nam, [nam, reply, promise, fallbackRefresh] {
    reply->deleteLater();
    nam->deleteLater();
    // An HTTP answer is judged by its body whatever its status; only a
    // transport failure (no answer at all) is reported as such.
    if (reply->error() != QNetworkReply::NoError &&
        !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
      fail(*promise, std::make_exception_ptr(MailNetError::server(
                         QStringLiteral("Couldn't reach the sign-in server: %1").arg(reply->errorString()))));
      return;
    }
    try {
      promise->addResult(parseTokenResponse(reply->readAll(), fallbackRefresh, QDateTime::currentDateTimeUtc()));
      promise->finish();
    } catch (...) {
      fail(*promise, std::current_exception());
    }
  });
  return future;
}

QFuture<OAuthTokens> OAuthFlow::refresh(const QString &refreshToken, bool google) {
  const OAuthProvider p = provider(google);
  return tokenRequest(google,
                      {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("client_id"), p.clientID},
                       {QStringLiteral("scope"), p.scope}},
                      refreshToken);
}

QFuture<OAuthTokens> OAuthFlow::signIn(bool google, const std::optional<QString> &loginHint) {
  cancel(); // a new sign-in replaces one still waiting

  auto pending = std::make_shared<Pending>();
  pending->google = google;
  pending->promise = std::make_shared<QPromise<OAuthTokens>>();
  pending->promise->start();
  QFuture<OAuthTokens> future = pending->promise->future();

  pending->server = new QTcpServer(this);
  if (!pending->server->listen(QHostAddress::LocalHost, 0)) {
    const QString reason = pending->server->errorString();
    delete pending->server;
    fail(*pending->promise, std::make_exception_ptr(MailNetError::auth(
                                QStringLiteral("Couldn't start the sign-in: %1").arg(reason))));
    return future;
  }
  pending->verifier = makeCodeVerifier(64);
  pending->state = makeCodeVerifier(16);
  pending->redirect = redirectURI(pending->server->serverPort());
  connect(pending->server, &QTcpServer::newConnection, this, &OAuthFlow::onConnection);

  pending->timer = new QTimer(this);
  pending->timer->setSingleShot(true);
  connect(pending->timer, &QTimer::timeout, this,
          [this] { finishPending(std::make_exception_ptr(MailNetError::auth(kCancelled)), std::nullopt); });
  pending->timer->start(timeout_);
  pending_ = pending;

  const QUrl url = authorizeURL(provider(google), pending->redirect, codeChallenge(pending->verifier),
                                pending->state, loginHint);
  if (!opener_ || !opener_(url)) {
    if (pending_ == pending)
      finishPending(std::make_exception_ptr(MailNetError::auth(
                        QStringLiteral("Couldn't open the web browser to sign in."))),
                    std::nullopt);
  }
  return future;
}

void OAuthFlow::cancel() {
  if (pending_) finishPending(std::make_exception_ptr(MailNetError::auth(kCancelled)), std::nullopt);
}

void OAuthFlow::onConnection() {
  if (!pending_ || !pending_->server) return;
  QTcpSocket *socket = pending_->server->nextPendingConnection();
  if (!socket) return;
  // One request only: nobody else gets to talk to this port afterwards.
  pending_->server->close();
  if (pending_->socket) { // a second connection that was already queued
    socket->abort();
    socket->deleteLater();
    return;
  }
  pending_->socket = socket;
  socket->setParent(this);
  std::weak_ptr<Pending> weak = pending_;
  auto readRequest = [this, weak, socket] {
    auto pending = weak.lock();
    if (!pending || pending != pending_) return;
    pending->request += socket->readAll();
    const qsizetype headerEnd = pending->request.indexOf("\r\n\r\n");
    if (headerEnd < 0 && pending->request.size() < kMaxCallbackRequest) return;

    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quirn</title></head>"
        "<body><p>You can close this window and return to Quirn.</p></body></html>";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\n\r\n" + page);
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    pending->socket = nullptr;
    finishPending(nullptr, callbackURL(pending->redirect, pending->request));
  };
  connect(socket, &QTcpSocket::readyRead, this, readRequest);
  if (socket->bytesAvailable() > 0) readRequest();
}

void OAuthFlow::finishPending(std::exception_ptr error, const std::optional<QUrl> &callback) {
  std::shared_ptr<Pending> pending = std::move(pending_);
  pending_.reset();
  if (!pending) return;
  if (pending->timer) pending->timer->deleteLater();
  if (pending->server) {
    pending->server->close();
    pending->server->deleteLater();
  }
  if (pending->socket) {
    pending->socket->abort();
    pending->socket->deleteLater();
  }
  auto promise = pending->promise;
  if (error || !callback) {
    fail(*promise, error ? error : std::make_exception_ptr(MailNetError::auth(kCancelled)));
    return;
  }
  QString code;
  try {
    code = checkCallback(*callback, pending->state);
  } catch (...) {
    fail(*promise, std::current_exception());
    return;
  }
  tokenRequest(pending->google,
               {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                {QStringLiteral("code"), code},
                {QStringLiteral("redirect_uri"), pending->redirect},
                {QStringLiteral("client_id"), provider(pending->google).clientID},
                {QStringLiteral("code_verifier"), pending->verifier}},
               std::nullopt)
      .then(QtFuture::Launch::Sync, [promise](QFuture<OAuthTokens> f) {
        try {
          if (f.resultCount() == 0) { // failed (rethrown here) or abandoned at shutdown
            f.waitForFinished();
            throw MailNetError::auth(kCancelled);
          }
          promise->addResult(f.result());
          promise->finish();
        } catch (...) {
          fail(*promise, std::current_exception());
        }
      });
}

} // namespace quirn
