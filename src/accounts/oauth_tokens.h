#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quirn {

// An OAuth account's tokens as the keychain keeps them (item "<id>.oauth").
struct OAuthTokens {
  QString accessToken;
  QString refreshToken; // empty when the provider never issued one
  // When the access token counts as expired: arrival of the token response
  // plus the provider's lifetime minus 120 seconds.
  QDateTime expires;
  std::optional<QString> email; // from the identity token, display only
  std::optional<QString> name;

  // {"accessToken", "refreshToken", "expires" (seconds since 2001-01-01
  // 00:00:00 UTC), "email", "name"}; the last two only when present.
  QJsonObject toJson() const;
  QByteArray toJSONText() const;
  static std::optional<OAuthTokens> fromJson(const QJsonObject &o);
  static std::optional<OAuthTokens> fromJSONText(const QByteArray &text);

  bool operator==(const OAuthTokens &) const = default;
};

} // namespace quirn
