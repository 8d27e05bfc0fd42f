/*
 * Builds what a sign-in sends and interprets what it gets back, without touching any flow's state.
 * On the way out, makeCodeVerifier and codeChallenge feed authorizeURL, and formBody encodes the
 * token request. On the way in, callbackURL turns the browser's raw request into a URL for
 * checkCallback, which yields the code, and parseTokenResponse turns the provider's JSON into
 * tokens, using decodeJWTPayload for the name and address. Unusable callbacks and token answers
 * throw MailNetError, while an unreadable identity token merely leaves fields unset.
 */
#include "accounts/oauth_flow.h"

#include "protocols/mail_net_error.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrlQuery>

#include <cmath>

// The pure pieces of the sign-in: PKCE values, the URLs and forms sent, and
// the reading of what comes back (the browser's callback, token responses,
// identity tokens). No I/O here, so they are tested and fuzzed alone.
namespace quirn {

namespace {

const QString kIncomplete = QStringLiteral("Sign-in didn't complete.");
const QString kCouldNotSignIn = QStringLiteral("Couldn't sign in. Please try again.");

// Everything but letters, digits and "-._~" as %XX of its UTF-8 bytes.
QByteArray percentEncode(const QString &value) { return QUrl::toPercentEncoding(value); }

} // namespace

QString OAuthFlow::makeCodeVerifier(int length) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
  constexpr quint32 size = sizeof(alphabet) - 1; // 66
  constexpr quint32 limit = 256 - 256 % size;    // draws at or above favour the first letters
  QString out;
  out.reserve(length);
  // The operating system's generator, as these values must not be predictable.
  QRandomGenerator *rng = QRandomGenerator::system();
  while (out.size() < length) {
    const quint32 draw = rng->generate() & 0xff;
    // 256 % 66 is 58, so the limit is 198, three full rounds of the alphabet. Draws from 198 to
    // 255 are thrown away, and each character keeps exactly three byte values: "e", at index 4,
    // comes from 4, 70 and 136.
    if (draw >= limit) continue;
    out.append(QLatin1Char(alphabet[draw % size]));
  }
  return out;
}

QByteArray OAuthFlow::sha256(QByteArrayView bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The 32 bytes of the hash become 43 characters of URL-safe Base64 without padding.
QString OAuthFlow::codeChallenge(const QString &verifier) {
  return QString::fromLatin1(
      sha256(verifier.toUtf8()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl OAuthFlow::authorizeURL(const OAuthProvider &p, const QString &redirectURI, const QString &challenge,
                             const QString &state, const std::optional<QString> &loginHint) {
  QList<std::pair<QString, QString>> items{
      {QStringLiteral("client_id"), p.clientID},
      {QStringLiteral("response_type"), QStringLiteral("code")},
      {QStringLiteral("redirect_uri"), redirectURI},
      {QStringLiteral("scope"), p.scope},
      {QStringLiteral("code_challenge"), challenge},
      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
      {QStringLiteral("state"), state},
      {QStringLiteral("prompt"), p.prompt},
  };
  if (p.offlineAccess) items.append({QStringLiteral("access_type"), QStringLiteral("offline")});
  if (loginHint) items.append({QStringLiteral("login_hint"), *loginHint});
  // Encoded by hand: a "+" in a login hint must not reach the server as a space.
  QByteArray query;
  for (const auto &[k, v] : items) {
    if (!query.isEmpty()) query += '&';
    query += percentEncode(k) + '=' + percentEncode(v);
  }
  QUrl url = p.authorizeEndpoint;
  // Replaces any query the configured endpoint already has.
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

// Returns the code only when the state matches. Otherwise the provider's error_description, if
// there is one, becomes the message of the thrown error.
QString OAuthFlow::checkCallback(const QUrl &callback, const QString &state) {
  const QUrlQuery query(callback);
  const auto items = query.queryItems(QUrl::FullyDecoded);
  auto first = [&](const QString &key) -> std::optional<QString> {
    // The first item with the key decides: if it is empty the key counts as absent, even when a
    // later duplicate has a value.
    for (const auto &[k, v] : items)
      if (k == key) return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    return std::nullopt;
  };
  const std::optional<QString> sentState = first(QStringLiteral("state"));
  std::optional<QString> code;
  if (sentState && *sentState == state) code = first(QStringLiteral("code"));
  if (code) return *code;
  const std::optional<QString> description = first(QStringLiteral("error_description"));
  throw MailNetError::auth(description.value_or(kIncomplete));
}

QString OAuthFlow::formURLEncode(const QString &key, const QString &value) {
  // The key goes in as it is, so it must be a plain name that needs no escaping; only the value is
  // encoded.
  return key + QLatin1Char('=') + QString::fromLatin1(percentEncode(value));
}

QByteArray OAuthFlow::formBody(const QList<std::pair<QString, QString>> &fields) {
  QStringList parts;
  for (const auto &[k, v] : fields) parts.append(formURLEncode(k, v));
  return parts.join(QLatin1Char('&')).toUtf8();
}

// Reads the middle part of header.payload.signature. Anything that cannot be decoded gives an
// empty object rather than an error.
QJsonObject OAuthFlow::decodeJWTPayload(const QString &token) {
  const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (pieces.size() < 2) return {};
  QString payload = pieces.at(1);
  // Turns the URL-safe alphabet into the standard one; the padding that such tokens leave out is
  // then restored, so that 10 characters become 12 with two "=".
  payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
  while (payload.size() % 4 != 0) payload.append(QLatin1Char('='));
  const auto decoded =
      QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
  return doc.isObject() ? doc.object() : QJsonObject();
}

OAuthTokens OAuthFlow::parseTokenResponse(const QByteArray &body, const std::optional<QString> &fallbackRefresh,
                                          const QDateTime &now) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError)
    throw MailNetError::server(QStringLiteral("The sign-in server's answer could not be read (%1).")
                                   .arg(err.errorString()));
  const QJsonObject o = doc.object();
  const QJsonValue access = o.value(QStringLiteral("access_token"));
  // Valid JSON that is not an object, such as an array, also ends here, as a failed sign-in and
  // not as an unreadable answer.
  if (!doc.isObject() || !access.isString()) {
    const QJsonValue description = o.value(QStringLiteral("error_description"));
    throw MailNetError::auth(description.isString() ? description.toString() : kCouldNotSignIn);
  }
  OAuthTokens t;
  t.accessToken = access.toString();
  const QJsonValue refresh = o.value(QStringLiteral("refresh_token"));
  t.refreshToken = refresh.isString() ? refresh.toString() : fallbackRefresh.value_or(QString());

  double lifetime = 3600;
  const QJsonValue expiresIn = o.value(QStringLiteral("expires_in"));
  if (expiresIn.isDouble()) {
    lifetime = expiresIn.toDouble();
  } else if (expiresIn.isString()) {
    bool ok = false;
    const double v = expiresIn.toString().toDouble(&ok);
    if (ok) lifetime = v;
  }
  if (!std::isfinite(lifetime) || std::fabs(lifetime) > 1e9) lifetime = 3600;
  // Counts the token as expired two minutes early: with 3600 it ends 3480 seconds after now. A
  // lifetime under 120 gives a time already past.
  t.expires = now.addMSecs(qint64((lifetime - 120) * 1000));

  const QJsonValue idToken = o.value(QStringLiteral("id_token"));
  if (idToken.isString()) {
    const QJsonObject claims = decodeJWTPayload(idToken.toString());
    const QJsonValue email = claims.value(QStringLiteral("email"));
    const QJsonValue username = claims.value(QStringLiteral("preferred_username"));
    const QJsonValue name = claims.value(QStringLiteral("name"));
    // preferred_username stands in only when there is no email claim.
    if (email.isString())
      t.email = email.toString();
    else if (username.isString())
      t.email = username.toString();
    if (name.isString()) t.name = name.toString();
  }
  return t;
}

QUrl OAuthFlow::callbackURL(const QString &redirectURI, const QByteArray &request) {
  // "GET /?code=...&state=... HTTP/1.1": only the request target matters.
  const qsizetype lineEnd = request.indexOf("\r\n");
  const QByteArray requestLine = lineEnd < 0 ? request : request.left(lineEnd);
  const QList<QByteArray> parts = requestLine.split(' ');
  const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray();
  QUrl callback(redirectURI);
  const qsizetype q = target.indexOf('?');
  // setPath takes decoded text, so the target's path is decoded first. A request line without a
  // target gives an empty path and no state, and readRequest treats it as a stray.
  callback.setPath(QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? target : target.left(q))));
  // The query stays encoded, so a "%26" inside a value is not mistaken for a separator; QUrlQuery
  // decodes the items later. "GET /?code=a&state=b HTTP/1.1" gives the query "code=a&state=b".
  if (q >= 0) callback.setQuery(QString::fromLatin1(target.mid(q + 1)), QUrl::TolerantMode);
  return callback;
}

} // namespace quirn
