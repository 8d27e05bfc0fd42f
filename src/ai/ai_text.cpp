/*
 * Takes the tail of a text by stepping a grapheme boundary finder backwards from its end, so that
 * a character made of several code units stays whole.
 */
#include "ai/ai_text.h"

#include <QTextBoundaryFinder>

namespace quirn {

QString trailingCharacters(const QString &text, qsizetype n) {
  if (n <= 0) return {};
  if (text.size() <= n) return text;  // never more clusters than code units
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  qsizetype at = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const qsizetype previous = finder.toPreviousBoundary();
    if (previous < 0) return text;
    at = previous;
  }
  return text.mid(at);
}

} // namespace quirn
