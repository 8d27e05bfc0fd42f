/*
 * Scans text with one regular expression for candidates, trims each from its right end, then lets
 * QUrl decide in strict mode whether what is left is a link. Candidates that fail are skipped
 * silently, and duplicates are kept.
 */
#include "protocols/link_detector.h"

#include <QRegularExpression>

namespace quirn {

namespace {

// Characters that end a sentence more often than they end an address.
bool isTrailingPunctuation(QChar c) {
  static const QString set = QStringLiteral(".,;:!?'\"*");
  return set.contains(c);
}

qsizetype countOf(QStringView s, QChar c) {
  qsizetype n = 0;
  for (QChar x : s)
    if (x == c) ++n;
  return n;
}

} // namespace

QList<QUrl> detectLinks(const QString &text) {
  thread_local const QRegularExpression candidate(
      QStringLiteral(R"((?<![\w.+-])(?:(?:https?|ftp)://|www\.)[^\s<>"'`\x{00A0}]+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  QList<QUrl> links;
  auto it = candidate.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QStringView link = m.capturedView(0);
    // Drop sentence punctuation and closing brackets that have no opening
    // partner inside the link ("(see https://x/a)." keeps "https://x/a").
    for (bool changed = true; changed && !link.isEmpty();) {
      changed = false;
      const QChar last = link.back();
      if (isTrailingPunctuation(last)) {
        link.chop(1);
        changed = true;
      } else {
        static const QString closers = QStringLiteral(")]}");
        static const QString openers = QStringLiteral("([{");
        const qsizetype k = closers.indexOf(last);
        if (k >= 0 && countOf(link, last) > countOf(link, openers.at(k))) {
          link.chop(1);
          changed = true;
        }
      }
    }
    QString urlText = link.toString();
    // Without a scheme QUrl would read the address as a relative path with no host, and the check
    // below would drop it.
    if (urlText.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
      urlText.prepend(QLatin1String("http://"));
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) continue;
    links.append(url);
  }
  return links;
}

} // namespace quirn
