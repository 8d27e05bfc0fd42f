/*
 * Runs an OAuth sign-in through the browser, from opening the authorisation page to delivering
 * tokens in a QFuture. signIn starts a loopback listener, stores the attempt in pending_ and opens
 * the page; onConnection and readRequest collect the browser's request until one carries the right
 * state. Success, time-out, cancel and a browser that won't open all end in finishPending, which
 * tears the listener down and either fails the promise or exchanges the code through tokenRequest.
 * refresh uses tokenRequest directly and needs no listener. The provider overrides are shared by
 * all flows and guarded by providerMutex.
 */
#include "accounts/oauth_flow.h"

#include "protocols/mail_net_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QHostAddress>

#include <mutex>
#include <utility>

#ifndef QUIRN_GOOGLE_CLIENT_ID
// This one macro decides for all six: a build that defines the Google client identifier must
// define the other five as well.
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
const QString kIncompleteText = QStringLiteral("Sign-in didn't complete.");

// The browser's request for the redirect is small; anything larger is not it.
constexpr qsizetype kMaxCallbackRequest = 16384;
// Browsers open spare connections ahead of need and may never send on them;
// any local program can connect too. Each gets this long to send its request.
constexpr int kConnectionTimeoutMs = 10000;
// Connections served at once; more are turned away at the door.
constexpr int kMaxConnections = 16;

const QByteArray kDonePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quirn</title></head>"
    "<body><p>You can close this window and return to Quirn.</p></body></html>";
const QByteArray kStrayPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quirn</title></head>"
    "<body><p>This page does not belong to the sign-in Quirn is waiting for.</p></body></html>";

std::mutex providerMutex;
// Indexed by the google flag: 0 is Microsoft, 1 is Google.
std::optional<OAuthProvider> providerOverride[2];

// Settings a user or packager fills without rebuilding: the user's
// Quirn.conf, or the system-wide one under /etc/xdg that QSettings falls back
// to. A non-empty value wins over the build-time one.
QString settingText(const QSettings &settings, const char *key) {
  const QVariant v = settings.value(QLatin1String(key));
  // QSettings reads an unquoted value with commas as a string list, which counts as not set here.
  return v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString();
}

// An endpoint from the settings only when it is HTTPS (plain HTTP only to
// this machine), so a stray entry cannot send codes and tokens in the clear.
std::optional<QUrl> endpointSetting(const QSettings &settings, const char *key) {
  const QString text = settingText(settings, key);
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (url.scheme() == QLatin1String("https")) return url;
  const QHostAddress host(url.host());
  if (url.scheme() == QLatin1String("http") && (host.isLoopback() || url.host() == QLatin1String("localhost")))
    return url;
  return std::nullopt;
}

void applySettings(OAuthProvider &p, bool google) {
  const QSettings settings(QStringLiteral("Quirn"), QStringLiteral("Quirn"));
  const char *idKey = google ? OAuthFlow::kGoogleClientIDKey : OAuthFlow::kMicrosoftClientIDKey;
  const char *authKey = google ? OAuthFlow::kGoogleAuthURLKey : OAuthFlow::kMicrosoftAuthURLKey;
  const char *tokenKey = google ? OAuthFlow::kGoogleTokenURLKey : OAuthFlow::kMicrosoftTokenURLKey;
  if (const QString id = settingText(settings, idKey); !id.isEmpty()) p.clientID = id;
  if (const auto url = endpointSetting(settings, authKey)) p.authorizeEndpoint = *url;
  if (const auto url = endpointSetting(settings, tokenKey)) p.tokenEndpoint = *url;
}

OAuthProvider builtInProvider(bool google) {
  OAuthProvider p;
  if (google) {
    p.authorizeEndpoint = QUrl(QStringLiteral(QUIRN_GOOGLE_AUTH_URL));
    p.tokenEndpoint = QUrl(QStringLiteral(QUIRN_GOOGLE_TOKEN_URL));
    p.clientID = QStringLiteral(QUIRN_GOOGLE_CLIENT_ID).trimmed();
    p.scope = QStringLiteral("https://mail.google.com/ openid email profile");
    // Google hands out a refresh token for offline access when the user consents; asking for
    // consent each time gets one on a repeated sign-in too.
    p.prompt = QStringLiteral("consent");
    p.offlineAccess = true;
  } else {
    p.authorizeEndpoint = QUrl(QStringLiteral(QUIRN_MICROSOFT_AUTH_URL));
    p.tokenEndpoint = QUrl(QStringLiteral(QUIRN_MICROSOFT_TOKEN_URL));
    p.clientID = QStringLiteral(QUIRN_MICROSOFT_CLIENT_ID).trimmed();
    // offline_access is the scope that makes Microsoft return a refresh token, so it has no need
    // of the access_type parameter.
    p.scope = QStringLiteral("offline_access openid email profile "
                             "https://outlook.office.com/IMAP.AccessAsUser.All "
                             "https://outlook.office.com/SMTP.Send");
    p.prompt = QStringLiteral("select_account");
  }
  // Applied last, so that the settings win over the values set above.
  applySettings(p, google);
  return p;
}

// The exception alone does not finish the future; finish() must follow, or a waiter would hang.
template <typename T> void fail(QPromise<T> &promise, std::exception_ptr error) {
  promise.setException(error);
  promise.finish();
}

} // namespace

// The state of one sign-in attempt. The flow owns it through pending_, and the socket handlers
// hold weak pointers, so a late signal finds it gone or no longer current. It ends in
// finishPending, but its promise may live on into the token exchange.
struct OAuthFlow::Pending {
  bool google = true;
  // Stays in this process until the code exchange; the browser is given only its hash.
  QString verifier;
  QString state;
  QString redirect;
  // Server and timer are children of the flow, and finishPending disposes of them with
  // deleteLater.
  QTcpServer *server = nullptr;
  QTimer *timer = nullptr;
  // Connections still sending their request, with what came so far.
  QHash<QTcpSocket *, QByteArray> requests;
  // Requests answered and ignored because their state was not ours.
  int ignored = 0;
  std::shared_ptr<QPromise<OAuthTokens>> promise;
};

OAuthFlow::OAuthFlow(QObject *parent)
    : QObject(parent) {}

// Ends a waiting sign-in with the cancelled error. A token exchange already under way does not
// depend on this object and goes on.
OAuthFlow::~OAuthFlow() { cancel(); }

void OAuthFlow::setBrowserOpener(BrowserOpener opener) { opener_ = std::move(opener); }
void OAuthFlow::setTimeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
  if (pending_ && pending_->timer) pending_->timer->start(timeout_);
}

int OAuthFlow::ignoredRequests() const { return pending_ ? pending_->ignored : 0; }

quint16 OAuthFlow::listenerPort() const {
  return pending_ && pending_->server ? pending_->server->serverPort() : 0;
}

OAuthProvider OAuthFlow::provider(bool google) {
  std::lock_guard g(providerMutex);
  // An override replaces the whole provider, so neither the build-time values nor the settings are
  // consulted. The result is a copy, and callers use it without the lock.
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

// Posts a form to the provider's token endpoint and delivers the parsed answer. Each request has
// its own network manager, which deletes itself once the reply has finished, so the calling thread
// needs a running event loop. The handler shares ownership of the promise, which keeps it alive
// after this function has returned.
QFuture<OAuthTokens> OAuthFlow::tokenRequest(bool google, const QList<std::pair<QString, QString>> &fields,
                                             const std::optional<QString> &fallbackRefresh) {
  auto promise = std::make_shared<QPromise<OAuthTokens>>();
  promise->start();
  QFuture<OAuthTokens> future = promise->future();

  auto *nam = new QNetworkAccessManager;
  QNetworkRequest request(provider(google).tokenEndpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  // Gives up after 60 seconds in which no data moved.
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
      // An HTTP 400 with a JSON error body also comes here, so that parseTokenResponse can report
      // the provider's own error_description.
      promise->addResult(parseTokenResponse(reply->readAll(), fallbackRefresh, QDateTime::currentDateTimeUtc()));
      promise->finish();
    } catch (...) {
      fail(*promise, std::current_exception());
    }
  });
  return future;
}

// The old refresh token is sent in the form and also passed as the fallback: when the answer
// contains no new one, the returned tokens keep it.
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
    // Deleted directly: nothing is connected to it yet and pending_ has not been set.
    delete pending->server;
    fail(*pending->promise, std::make_exception_ptr(MailNetError::auth(
                                QStringLiteral("Couldn't start the sign-in: %1").arg(reason))));
    return future;
  }
  pending->verifier = makeCodeVerifier(64);
  // Sixteen characters out of 66 give about 96 random bits, which is what lets readRequest tell
  // this attempt's callback from any other request.
  pending->state = makeCodeVerifier(16);
  pending->redirect = redirectURI(pending->server->serverPort());
  connect(pending->server, &QTcpServer::newConnection, this, &OAuthFlow::onConnection);

  pending->timer = new QTimer(this);
  pending->timer->setSingleShot(true);
  connect(pending->timer, &QTimer::timeout, this, [this] {
    // Only requests of someone else's sign-in came back: the browser did
    // return, so this one did not complete rather than being cancelled.
    const bool strays = pending_ && pending_->ignored > 0;
    finishPending(std::make_exception_ptr(MailNetError::auth(strays ? kIncompleteText : kCancelled)), std::nullopt);
  });
  pending->timer->start(timeout_);
  // Set before the opener runs, because the opener may process events and the browser's request,
  // or a cancel, could arrive before it returns.
  pending_ = pending;

  // The URL carries the challenge only. The verifier follows with the code in finishPending, which
  // proves to the provider that both come from the same program.
  const QUrl url = authorizeURL(provider(google), pending->redirect, codeChallenge(pending->verifier),
                                pending->state, loginHint);
  if (!opener_ || !opener_(url)) {
    // The opener may have let a cancel or another sign-in in; then this attempt is already
    // finished, and the newer one must not be failed in its place.
    if (pending_ == pending)
      finishPending(std::make_exception_ptr(MailNetError::auth(
                        QStringLiteral("Couldn't open the web browser to sign in."))),
                    std::nullopt);
  }
  return future;
}

void OAuthFlow::cancel() {
  // Does nothing once the callback has been accepted, because finishPending clears pending_ before
  // the token exchange starts.
  if (pending_) finishPending(std::make_exception_ptr(MailNetError::auth(kCancelled)), std::nullopt);
}

void OAuthFlow::onConnection() {
  if (!pending_ || !pending_->server) return;
  while (QTcpSocket *socket = pending_->server->nextPendingConnection()) {
    // The server would otherwise own the socket and take it along when finishPending deletes it,
    // perhaps before the answer page has been sent.
    socket->setParent(this);
    // With 16 requests still open, the next connection is dropped without an answer. Answered
    // connections no longer count.
    if (pending_->requests.size() >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Being in this table means that the connection is still waiting to be handled. Whoever
    // removes the entry disposes of the socket, so the idle timer, the disconnect handler and
    // readRequest do not do so twice.
    pending_->requests.insert(socket, {});
    std::weak_ptr<Pending> weak = pending_;
    // A connection that sends nothing must not hold the sign-in: it is
    // closed after a while, and the listener keeps taking others meanwhile.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, this, [this, weak, socket] {
      if (auto pending = weak.lock(); pending && pending->requests.remove(socket)) {
        socket->abort();
        socket->deleteLater();
      }
    });
    idle->start(kConnectionTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, weak, socket] { readRequest(weak, socket); });
    connect(socket, &QTcpSocket::disconnected, this, [weak, socket] {
      if (auto pending = weak.lock(); pending && pending->requests.remove(socket)) socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) readRequest(weak, socket);
  }
}

void OAuthFlow::readRequest(const std::weak_ptr<Pending> &weak, QTcpSocket *socket) {
  auto pending = weak.lock();
  // Ignores data for an attempt that has ended or been replaced.
  if (!pending || pending != pending_) return;
  auto it = pending->requests.find(socket);
  if (it == pending->requests.end()) return;
  *it += socket->readAll();
  // A request can come in pieces: "GET /?co" is kept in the table until the blank line that ends
  // the headers has arrived. At 16384 bytes without one it is handled as a stray.
  const bool complete = it->indexOf("\r\n\r\n") >= 0;
  if (!complete && it->size() < kMaxCallbackRequest) return;
  // Copied, since erasing the entry invalidates the iterator.
  const QByteArray request = *it;
  // From here on the socket belongs to answer(): the idle timer and finishPending no longer find
  // it and cannot abort it before the page is out.
  pending->requests.erase(it);

  auto answer = [socket](const QByteArray &status, const QByteArray &page) {
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
    // Connected before the disconnect is requested, because that may complete at once.
    // disconnectFromHost first sends what is still waiting to be written.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
  };
  const QUrl callback = callbackURL(pending->redirect, request);
  const QString state = QUrlQuery(callback).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
  // Only the state is judged here. A refusal such as "?error=access_denied" with the right state
  // passes, gets the closing page, and becomes an error in checkCallback.
  if (!complete || state.isEmpty() || state != pending->state) {
    // Not the redirect of this sign-in (a favicon, another sign-in's tab, a
    // forged link): answered, and the listener goes on waiting for ours.
    answer("400 Bad Request", kStrayPage);
    ++pending->ignored;
    return;
  }
  answer("200 OK", kDonePage);
  finishPending(nullptr, callback);
}

// The single end of every waiting sign-in: with an error it fails the promise, and with a callback
// it goes on to exchange the code.
void OAuthFlow::finishPending(std::exception_ptr error, const std::optional<QUrl> &callback) {
  // Detached first, so that calls made while the rest runs find no sign-in pending; a second call
  // returns without doing anything.
  std::shared_ptr<Pending> pending = std::move(pending_);
  pending_.reset();
  if (!pending) return;
  // This can run inside the timer's own timeout signal or one that began at the server, so both
  // are deleted later, from the event loop.
  if (pending->timer) pending->timer->deleteLater();
  if (pending->server) {
    pending->server->close();
    pending->server->deleteLater();
  }
  // Taken out first: aborting a socket reports its disconnection at once.
  const QList<QTcpSocket *> open = std::exchange(pending->requests, {}).keys();
  for (QTcpSocket *socket : open) {
    socket->abort();
    socket->deleteLater();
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
  // The redirect must be the same as in the authorisation request, so the stored one is sent.
  // There is no earlier refresh token to fall back on.
  tokenRequest(pending->google,
               {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                {QStringLiteral("code"), code},
                {QStringLiteral("redirect_uri"), pending->redirect},
                {QStringLiteral("client_id"), provider(pending->google).clientID},
                {QStringLiteral("code_verifier"), pending->verifier}},
               std::nullopt)
      .then(QtFuture::Launch::Sync, [promise](QFuture<OAuthTokens> f) {
        // Takes the future rather than its value, so that it also runs after a failed exchange and
        // can pass that error on to the sign-in's promise.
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
