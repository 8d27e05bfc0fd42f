/*
 * Converts an account's OAuth tokens to compact JSON text and back. The text functions only add
 * printing and parsing around toJson and fromJson, so both forms follow the same field rules.
 * Reading is all or nothing: the caller gets a complete value or nullopt.
 */
#include "accounts/oauth_tokens.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace quirn {

namespace {

// The stored form counts from 2001-01-01 00:00:00 UTC, the epoch the token
// files have always used.
const QDateTime &referenceDate() {
  static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return epoch;
}

} // namespace

QJsonObject OAuthTokens::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("accessToken"), accessToken);
  o.insert(QStringLiteral("refreshToken"), refreshToken);
  // The fraction carries the milliseconds: 1500 ms after the epoch is written as 1.5, and fromJson
  // rounds 1.5 * 1000 back to 1500.
  o.insert(QStringLiteral("expires"), double(referenceDate().msecsTo(expires)) / 1000.0);
  if (email) o.insert(QStringLiteral("email"), *email);
  if (name) o.insert(QStringLiteral("name"), *name);
  return o;
}

QByteArray OAuthTokens::toJSONText() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<OAuthTokens> OAuthTokens::fromJson(const QJsonObject &o) {
  const QJsonValue access = o.value(QStringLiteral("accessToken"));
  const QJsonValue refresh = o.value(QStringLiteral("refreshToken"));
  const QJsonValue expires = o.value(QStringLiteral("expires"));
  if (!access.isString() || !refresh.isString() || !expires.isDouble()) return std::nullopt;
  const double seconds = expires.toDouble();
  // The limit of 1e11 seconds, roughly 3000 years either way, keeps the product with 1000 at or
  // below 1e14, which fits a qint64.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) return std::nullopt;
  OAuthTokens t;
  t.accessToken = access.toString();
  t.refreshToken = refresh.toString();
  t.expires = referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
  // A missing or null email or name leaves the field unset, but a value of another type, such as a
  // number, rejects the whole object.
  for (auto [key, field] : {std::pair{"email", &t.email}, std::pair{"name", &t.name}}) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
      *field = v.toString();
    else if (!v.isUndefined() && !v.isNull())
      return std::nullopt;
  }
  return t;
}

std::optional<OAuthTokens> OAuthTokens::fromJSONText(const QByteArray &text) {
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return fromJson(doc.object());
}

} // namespace quirn
