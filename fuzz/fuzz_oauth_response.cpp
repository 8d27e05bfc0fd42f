/*
 * Feeds one input to the token-response parser, the JWT and stored-token decoders and the callback
 * check. A MailNetError from the response parser or the callback check is an accepted refusal.
 */
#include "accounts/oauth_flow.h"
#include "accounts/oauth_tokens.h"
#include "protocols/mail_net_error.h"

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  // A fixed time in place of the clock lets the same input take the same path when replayed.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  try {
    const quirn::OAuthTokens t = quirn::OAuthFlow::parseTokenResponse(bytes, QStringLiteral("old"), now);
    (void)quirn::OAuthTokens::fromJSONText(t.toJSONText());
  } catch (const quirn::MailNetError &) {
  }
  (void)quirn::OAuthFlow::decodeJWTPayload(QString::fromUtf8(bytes));
  (void)quirn::OAuthTokens::fromJSONText(bytes);
  const QUrl callback = quirn::OAuthFlow::callbackURL(QStringLiteral("http://127.0.0.1:4000/"), bytes);
  try {
    (void)quirn::OAuthFlow::checkCallback(callback, QStringLiteral("state"));
  } catch (const quirn::MailNetError &) {
  }
  return 0;
}
