#include "mcp_server/text_form.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace quirn {

QString cutToCharacters(const QString &text, qsizetype count) {
  // Each cluster holds at least one UTF-16 unit, so a short text has no more
  // clusters than units.
  if (count <= 0) return QString();
  if (text.size() <= count) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (qsizetype n = 0; n < count; ++n) {
    end = finder.toNextBoundary();
    if (end < 0) return text;
  }
  return text.left(end);
}

namespace {

// Removes every "<tag ...> ... </tag>" (shortest, case-insensitive), as the
// pattern <tag[^>]*>[\s\S]*?</tag> would, but without rescanning the rest of a
// long message for each unclosed start.
QString dropElements(const QString &text, const QString &tag) {
  const QString open = u'<' + tag;
  const QString close = QStringLiteral("</") + tag + u'>';
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
    if (start < 0) break;
    const qsizetype gt = text.indexOf(u'>', start + open.size());
    if (gt < 0) break; // no later start can be closed either
    const qsizetype end = text.indexOf(close, gt + 1, Qt::CaseInsensitive);
    if (end < 0) break;
    out += QStringView(text).mid(from, start - from);
    out += u' ';
    from = end + close.size();
  }
  if (from == 0) return text;
  out += QStringView(text).mid(from);
  return out;
}

// Every "<...>" with at least one character inside becomes a blank, as
// <[^>]+> would; a '<' with no '>' after it ends the search.
QString tagsToBlanks(const QString &text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const qsizetype lt = text.indexOf(u'<', i);
    if (lt < 0) break;
    qsizetype gt = text.indexOf(u'>', lt + 1);
    if (gt < 0) break;
    // "<>" is no tag: keep the '<' and look again from the next character.
    if (gt == lt + 1) {
      out += QStringView(text).mid(i, lt + 1 - i);
      i = lt + 1;
      continue;
    }
    out += QStringView(text).mid(i, lt - i);
    out += u' ';
    i = gt + 1;
  }
  out += QStringView(text).mid(i);
  return out;
}

} // namespace

QString htmlToText(const QString &html) {
  static const QRegularExpression lineEnds(QStringLiteral("<br\\s*/?>|</p>|</div>|</tr>"),
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  static const QRegularExpression emptyLines(QStringLiteral("\\n\\s*\\n+"));

  QString text = html;
  for (const char *tag : {"style", "script", "head"})
    text = dropElements(text, QString::fromLatin1(tag));
  text.replace(lineEnds, QStringLiteral("\n"));
  text = tagsToBlanks(text);
  text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
  text.replace(QLatin1String("&amp;"), QLatin1String("&"));
  text.replace(QLatin1String("&lt;"), QLatin1String("<"));
  text.replace(QLatin1String("&gt;"), QLatin1String(">"));
  text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  text.replace(QLatin1String("&#39;"), QLatin1String("'"));
  text.replace(blanks, QStringLiteral(" "));
  text.replace(emptyLines, QStringLiteral("\n\n"));
  return text.trimmed();
}

} // namespace quirn
