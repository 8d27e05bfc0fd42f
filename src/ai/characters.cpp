#include "ai/attachment_text.h"

#include <QTextBoundaryFinder>

namespace quirn::AttachmentText {

namespace {

// The finder works out every position of the text it is given before the
// first step, so the long texts of big documents are read through growing
// prefixes. A grapheme boundary depends only on what comes before it and the
// character after it: a prefix that splits no surrogate pair has every inner
// boundary of the whole text, and only its own end is not one.
qsizetype prefixEnd(const QString &text, qsizetype length) {
  if (length >= text.size()) return text.size();
  if (length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate()) --length;
  return length;
}

// The position of the `n`th boundary inside text[0, end), or -1.
qsizetype innerBoundary(const QString &text, qsizetype end, int n) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(end));
  int seen = 0;
  for (qsizetype at = finder.toNextBoundary(); at > 0 && at < end; at = finder.toNextBoundary())
    if (++seen == n) return at;
  return -1;
}

qsizetype firstWindow(int count) { return 2 * qsizetype(count) + 64; }

}  // namespace

int characterCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

bool hasMoreCharactersThan(const QString &text, int count) {
  if (count < 0) return true;
  if (text.size() <= count) return false;  // no character is shorter than one unit
  if (count == 0) return true;
  // More than `count` characters exactly when there are `count` inner boundaries.
  for (qsizetype window = firstWindow(count);; window *= 2) {
    if (window >= text.size()) return characterCount(text) > count;
    if (innerBoundary(text, prefixEnd(text, window), count) >= 0) return true;
  }
}

QString firstCharacters(const QString &text, int count) {
  if (text.size() <= count) return text;
  if (count <= 0) return {};
  for (qsizetype window = firstWindow(count); window < text.size(); window *= 2) {
    const qsizetype end = innerBoundary(text, prefixEnd(text, window), count);
    if (end >= 0) return text.left(end);
  }
  const qsizetype end = innerBoundary(text, text.size(), count);
  return end >= 0 ? text.left(end) : text;
}

}  // namespace quirn::AttachmentText
