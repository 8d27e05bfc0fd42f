/*
 * Runs the HTML-to-text, whitespace, one-time-code and sign-in-link helpers on arbitrary input
 * decoded as UTF-8, discarding the results, so the calls themselves are the test.
 */
#include "protocols/text_utils.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  (void)quirn::htmlToPlainText(text);
  (void)quirn::collapseWhitespace(text);
  (void)quirn::looksLikeHTML(text);
  (void)quirn::extractOneTimeCode(QStringLiteral("Your code"), text);
  (void)quirn::findSignInLink(QStringLiteral("Sign in"), text, text);
  return 0;
}
