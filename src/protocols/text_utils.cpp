#include "protocols/text_utils.h"

#include "protocols/link_detector.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>
#include <utility>

namespace quirn {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// Removes every non-overlapping "open ... close" span, left to right, where
// the span starts with `open`, runs to the first '>' after it and then to the
// first `close` after that ('>' is skipped when needsTagEnd is false), and
// puts one space in its place. This is what the lazy patterns
// "<name[^>]*>[\s\S]*?</name>" and "<!--[\s\S]*?-->" match, found with plain
// searches: once a start has no end, no later start can have one either, so
// the scan stops there instead of rescanning the rest of the text for every
// unclosed start (which made 10,000 unclosed tags quadratic).
// Position of `needle` (ASCII, starting with '<') at or after `from`, letters
// compared without regard to ASCII case when `caseless`.
qsizetype findMarkup(const QString &s, QLatin1String needle, qsizetype from, bool caseless) {
  const qsizetype n = s.size();
  const qsizetype m = needle.size();
  const QChar *d = s.constData();
  for (qsizetype i = s.indexOf(QLatin1Char('<'), from); i >= 0 && i + m <= n;
       i = s.indexOf(QLatin1Char('<'), i + 1)) {
    qsizetype k = 1;
    for (; k < m; ++k) {
      const char16_t c = d[i + k].unicode();
      const char16_t want = char16_t(needle[k].toLatin1());
      if (c == want) continue;
      if (caseless && c < 128 && (c | 0x20) == want && want >= 'a' && want <= 'z') continue;
      break;
    }
    if (k == m) return i;
  }
  return -1;
}

QString removeSpans(const QString &s, QLatin1String open, QLatin1String close, bool needsTagEnd,
                    bool caseless) {
  QString out;
  qsizetype pos = 0;
  for (;;) {
    const qsizetype start = findMarkup(s, open, pos, caseless);
    if (start < 0) break;
    qsizetype bodyFrom = start + open.size();
    if (needsTagEnd) {
      const qsizetype gt = s.indexOf(QLatin1Char('>'), bodyFrom);
      if (gt < 0) break;
      bodyFrom = gt + 1;
    }
    const qsizetype end = caseless ? findMarkup(s, close, bodyFrom, true)
                                   : s.indexOf(close, bodyFrom);
    if (end < 0) break;
    if (out.isEmpty()) out.reserve(s.size());
    out.append(QStringView(s).mid(pos, start - pos));
    out.append(QLatin1Char(' '));
    pos = end + close.size();
  }
  if (pos == 0) return s;
  out.append(QStringView(s).mid(pos));
  return out;
}

// "<[^>]+>" replaced by one space, in one pass.
QString replaceTags(const QString &s) {
  QString out;
  out.reserve(s.size());
  qsizetype pos = 0;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const qsizetype lt = s.indexOf(QLatin1Char('<'), i);
    if (lt < 0) break;
    if (lt + 1 < n && s.at(lt + 1) == QLatin1Char('>')) { // "<>" is not a tag
      i = lt + 1;
      continue;
    }
    const qsizetype gt = s.indexOf(QLatin1Char('>'), lt + 1);
    if (gt < 0) break; // no later '<' can close either
    out.append(QStringView(s).mid(pos, lt - pos));
    out.append(QLatin1Char(' '));
    pos = i = gt + 1;
  }
  out.append(QStringView(s).mid(pos));
  return out;
}

// "[ \t]+" replaced by one space, in one pass.
QString collapseBlanks(const QString &s) {
  QString out;
  out.reserve(s.size());
  bool inRun = false;
  for (QChar c : s) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (!inRun) out.append(QLatin1Char(' '));
      inRun = true;
    } else {
      out.append(c);
      inRun = false;
    }
  }
  return out;
}

bool isInvisible(char16_t c) {
  return c == 0x034F || c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF || c == 0x00AD;
}

const std::array<std::pair<QLatin1String, QString>, 17> &entities() {
  // "&amp;" goes last so that an escaped entity ("&amp;lt;") stays as written.
  static const std::array<std::pair<QLatin1String, QString>, 17> table{{
      {QLatin1String("&nbsp;"), QStringLiteral(" ")},
      {QLatin1String("&lt;"), QStringLiteral("<")},
      {QLatin1String("&gt;"), QStringLiteral(">")},
      {QLatin1String("&quot;"), QStringLiteral("\"")},
      {QLatin1String("&#39;"), QStringLiteral("'")},
      {QLatin1String("&apos;"), QStringLiteral("'")},
      {QLatin1String("&zwnj;"), QString()},
      {QLatin1String("&#8203;"), QString()},
      {QLatin1String("&rsquo;"), QString(QChar(0x2019))},
      {QLatin1String("&lsquo;"), QString(QChar(0x2018))},
      {QLatin1String("&rdquo;"), QString(QChar(0x201D))},
      {QLatin1String("&ldquo;"), QString(QChar(0x201C))},
      {QLatin1String("&mdash;"), QString(QChar(0x2014))},
      {QLatin1String("&ndash;"), QString(QChar(0x2013))},
      {QLatin1String("&hellip;"), QString(QChar(0x2026))},
      {QLatin1String("&copy;"), QString(QChar(0x00A9))},
      {QLatin1String("&amp;"), QStringLiteral("&")},
  }};
  return table;
}

bool containsAny(const QString &haystack, std::initializer_list<const char *> needles) {
  for (const char *n : needles)
    if (haystack.contains(QLatin1String(n))) return true;
  return false;
}

bool isAsciiDigits(QStringView s) {
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return !s.isEmpty();
}

} // namespace

QString leadingCharacters(const QString &text, qsizetype n) {
  if (n <= 0) return QString();
  if (text.size() <= n) return text; // never more clusters than code units
  // The boundary finder analyses all the text it is given, so it sees a
  // window that grows only while clusters turn out to be long. The end of a
  // window is not a real boundary unless it is the end of the text.
  for (qsizetype window = 2 * n + 16;; window *= 2) {
    const bool whole = window >= text.size();
    const QString part = whole ? text : text.left(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
    qsizetype count = 0;
    for (qsizetype pos = finder.toNextBoundary(); pos >= 0; pos = finder.toNextBoundary()) {
      if (!whole && pos >= part.size()) break;
      if (++count == n) return text.left(pos);
    }
    if (whole) return text;
  }
}

QString collapseWhitespace(const QString &text) {
  // One pass doing both steps: whitespace runs become one space, then the
  // invisible characters go. An invisible character ends a run, so spaces on
  // both sides of it stay two spaces, as the two steps in sequence give.
  QString out;
  out.reserve(text.size());
  bool inRun = false;
  for (QChar c : text) {
    if (c.isSpace()) {
      if (!inRun) out.append(QLatin1Char(' '));
      inRun = true;
    } else {
      inRun = false;
      if (!isInvisible(c.unicode())) out.append(c);
    }
  }
  return out.trimmed();
}

QString htmlToPlainText(const QString &html) {
  thread_local const QRegularExpression blockEnds(
      QStringLiteral("<br\\s*/?>|</p>|</div>|</tr>|</li>|</h[1-6]>"), kCaseless | kUnicode);
  thread_local const QRegularExpression charRefs(QStringLiteral("&#(\\d+);"), kUnicode);
  thread_local const QRegularExpression emptyLines(QStringLiteral("\\n\\s*\\n+"), kUnicode);

  QString s = removeSpans(html, QLatin1String("<!--"), QLatin1String("-->"), false, false);
  s = removeSpans(s, QLatin1String("<style"), QLatin1String("</style>"), true, true);
  s = removeSpans(s, QLatin1String("<script"), QLatin1String("</script>"), true, true);
  s = removeSpans(s, QLatin1String("<head"), QLatin1String("</head>"), true, true);
  s = removeSpans(s, QLatin1String("<title"), QLatin1String("</title>"), true, true);
  s.replace(blockEnds, QStringLiteral("\n"));
  s = replaceTags(s);
  for (const auto &[entity, text] : entities()) s.replace(entity, text);
  s.replace(charRefs, QStringLiteral(" "));
  s = collapseBlanks(s);
  s.replace(emptyLines, QStringLiteral("\n\n"));
  return s.trimmed();
}

bool looksLikeHTML(const QString &text) {
  const QString head = leadingCharacters(text, 400).toLower().trimmed();
  for (const char *prefix : {"<!", "<html", "<head", "<body", "<div", "<table", "<p>", "<meta"})
    if (head.startsWith(QLatin1String(prefix))) return true;
  return false;
}

std::optional<QString> extractOneTimeCode(const QString &subject, const QString &body) {
  const QString text = subject + QLatin1Char('\n') + leadingCharacters(body, 1500);
  if (!containsAny(text.toLower(), {"code", "otp", "verification", "verify", "passcode", "one-time",
                                    "2fa", "security", "pin", "sign in", "login", "log in"}))
    return std::nullopt;

  thread_local const QRegularExpression grouped(
      QStringLiteral("(?<![\\d\\-])(\\d{3}[ -]\\d{3})(?![\\d\\-])"), kUnicode);
  thread_local const QRegularExpression digits(
      QStringLiteral("(?<![\\w\\-#])(\\d{4,8})(?![\\w\\-])"), kUnicode);
  thread_local const QRegularExpression mixed(
      QStringLiteral("(?<![\\w])([A-Z0-9]{6,8})(?![\\w])"), kUnicode);

  auto clean = [](QString code) {
    code.remove(QLatin1Char(' '));
    code.remove(QLatin1Char('-'));
    return code;
  };

  if (const auto m = grouped.match(text); m.hasMatch()) return clean(m.captured(1));

  for (auto it = digits.globalMatch(text); it.hasNext();) {
    const QString candidate = it.next().captured(1);
    if (!isAsciiDigits(candidate)) return clean(candidate); // digits of another script
    const qlonglong value = candidate.toLongLong();
    if (value < 1900 || value > 2100) return clean(candidate);
  }

  for (auto it = mixed.globalMatch(text); it.hasNext();) {
    const QString candidate = it.next().captured(1);
    bool digit = false, letter = false;
    for (QChar c : candidate) {
      digit = digit || c.isDigit();
      letter = letter || c.isLetter();
    }
    if (digit && letter) return clean(candidate);
  }
  return std::nullopt;
}

std::optional<QUrl> findSignInLink(const QString &subject, const QString &body,
                                   const std::optional<QString> &html) {
  if (!containsAny(subject.toLower(), {"sign in", "sign-in", "log in", "login", "magic link",
                                       "verify your email", "confirm your email"}))
    return std::nullopt;
  const QString text = html.value_or(QString()) + QLatin1Char(' ') + body;
  for (const QUrl &url : detectLinks(text)) {
    if (url.scheme() != QLatin1String("https")) continue;
    const QString lower = url.toString(QUrl::FullyEncoded).toLower();
    if (lower.contains(QLatin1String("unsubscribe"))) continue;
    if (containsAny(lower, {"login", "signin", "sign-in", "magic", "verify", "auth", "confirm", "token"}))
      return url;
  }
  return std::nullopt;
}

} // namespace quirn
