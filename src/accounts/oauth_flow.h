#pragma once

#include "accounts/oauth_tokens.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace quirn {

// One OAuth provider's endpoints and sign-in settings. The defaults are fixed
// at build time; the settings keys of OAuthFlow override the client
// identifiers and endpoints at run time; tests install their own with
// OAuthFlow::setProvider.
struct OAuthProvider {
  QUrl authorizeEndpoint;
  QUrl tokenEndpoint;
  QString clientID;
  QString scope;
  QString prompt;
  bool offlineAccess = false; // sends access_type=offline (Google)
};

// Sign-in with the OAuth 2.0 authorisation code flow and PKCE (S256) as a
// public client, through the user's web browser and a redirect listener on
// 127.0.0.1 (RFC 8252). The listener takes connections until a request with
// this sign-in's state arrives; any other request is answered and ignored,
// and a connection that sends nothing is closed after a short while. Lives on the GUI thread; one flow per
// sign-in. The provider is a flag: true for Google, false for Microsoft.
//
// Nothing of a sign-in is logged: not the tokens, the code, the verifier or
// the callback URL.
class OAuthFlow : public QObject {
  Q_OBJECT
public:
  using BrowserOpener = std::function<bool(const QUrl &)>;

  // Settings keys (the application's QSettings, or the system-wide file it
  // falls back to) that fill in what a build left empty: a non-empty client
  // identifier replaces the built-in one; an endpoint is taken when it is
  // an HTTPS URL (HTTP only to this machine).
  static constexpr const char *kGoogleClientIDKey = "QuirnGoogleClientID";
  static constexpr const char *kMicrosoftClientIDKey = "QuirnMicrosoftClientID";
  static constexpr const char *kGoogleAuthURLKey = "QuirnGoogleAuthURL";
  static constexpr const char *kGoogleTokenURLKey = "QuirnGoogleTokenURL";
  static constexpr const char *kMicrosoftAuthURLKey = "QuirnMicrosoftAuthURL";
  static constexpr const char *kMicrosoftTokenURLKey = "QuirnMicrosoftTokenURL";

  explicit OAuthFlow(QObject *parent = nullptr);
  ~OAuthFlow() override;

  // How the authorisation page is shown. There is none by default, so that
  // programs without a desktop need not link Qt Gui: a sign-in without one
  // fails as a browser that would not open.
  void setBrowserOpener(BrowserOpener opener);
  // How long the listener waits for the browser to come back; a pending
  // sign-in starts its wait anew with the new length.
  void setTimeout(std::chrono::milliseconds timeout);

  // Runs the whole sign-in. Fails with MailNetError::auth ("Sign-in was
  // cancelled." on cancel or time-out, "Sign-in didn't complete." for a
  // callback without a code or a time-out after only requests with another
  // state came, or the provider's error_description), or with the token
  // request's failure.
  QFuture<OAuthTokens> signIn(bool google, const std::optional<QString> &loginHint = std::nullopt);
  // Ends a pending sign-in as cancelled and closes the listener.
  void cancel();
  // The port of the pending sign-in's listener, 0 when none is pending.
  quint16 listenerPort() const;
  // Requests the pending sign-in answered and ignored (not its state).
  int ignoredRequests() const;

  // A new access token for a refresh token.
  static QFuture<OAuthTokens> refresh(const QString &refreshToken, bool google);

  static OAuthProvider provider(bool google);
  static void setProvider(bool google, std::optional<OAuthProvider> override);
  static QString clientID(bool google);
  static QString redirectURI(quint16 port);

  // The pieces, exposed for tests.
  static QString makeCodeVerifier(int length);
  static QByteArray sha256(QByteArrayView bytes);
  static QString codeChallenge(const QString &verifier);
  static QUrl authorizeURL(const OAuthProvider &p, const QString &redirectURI, const QString &challenge,
                           const QString &state, const std::optional<QString> &loginHint);
  // The code of a callback URL whose state matches; throws MailNetError::auth.
  static QString checkCallback(const QUrl &callback, const QString &state);
  // The callback URL of the browser's request to the redirect listener.
  static QUrl callbackURL(const QString &redirectURI, const QByteArray &request);
  static QString formURLEncode(const QString &key, const QString &value);
  static QByteArray formBody(const QList<std::pair<QString, QString>> &fields);
  // Tokens from a token endpoint's body (its HTTP status does not matter).
  static OAuthTokens parseTokenResponse(const QByteArray &body, const std::optional<QString> &fallbackRefresh,
                                        const QDateTime &now);
  static QJsonObject decodeJWTPayload(const QString &token);
  static QFuture<OAuthTokens> tokenRequest(bool google, const QList<std::pair<QString, QString>> &fields,
                                           const std::optional<QString> &fallbackRefresh);

private:
  struct Pending;
  void onConnection();
  void readRequest(const std::weak_ptr<Pending> &pending, QTcpSocket *socket);
  void finishPending(std::exception_ptr error, const std::optional<QUrl> &callback);

  BrowserOpener opener_;
  std::chrono::milliseconds timeout_{std::chrono::minutes(10)};
  std::shared_ptr<Pending> pending_;
};

} // namespace quirn
