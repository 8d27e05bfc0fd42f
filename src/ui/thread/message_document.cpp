#include "ui/thread/message_document.h"

#include "protocols/link_detector.h"
#include "ui/compose/body_helpers.h"

#include <QHash>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace quirn::message_document {

namespace {

QRegularExpression caseless(const char *pattern) {
  return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// & < > " to entities, in that order; line feeds stay.
QString escapeText(QStringView text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      default: out += c;
    }
  }
  return out;
}

struct LinkRange {
  qsizetype start;
  qsizetype length;
  QString href;
};

// Where each detected link stands in the text; a link whose written form
// cannot be found again is left as text.
QList<LinkRange> linkRanges(const QString &text) {
  QList<LinkRange> ranges;
  qsizetype cursor = 0;
  for (const QUrl &url : detectLinks(text)) {
    QString written = url.toString();
    if (written.startsWith(QLatin1String("http://")) &&
        text.indexOf(written, cursor, Qt::CaseInsensitive) < 0)
      written = written.mid(7);  // a "www." address is written without its scheme
    const qsizetype at = text.indexOf(written, cursor, Qt::CaseInsensitive);
    if (at < 0) continue;
    ranges.append({at, written.size(), url.toString(QUrl::FullyEncoded)});
    cursor = at + written.size();
  }
  static const QRegularExpression address(
      QStringLiteral(R"((?<![\w.%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})"));
  auto it = address.globalMatch(text);
  const qsizetype urlCount = ranges.size();
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype s = m.capturedStart(0), e = m.capturedEnd(0);
    const bool insideURL = std::any_of(ranges.begin(), ranges.begin() + urlCount, [&](const LinkRange &r) {
      return s < r.start + r.length && e > r.start;
    });
    if (!insideURL) ranges.append({s, e - s, QStringLiteral("mailto:") + m.captured(0)});
  }
  std::sort(ranges.begin(), ranges.end(), [](const LinkRange &a, const LinkRange &b) { return a.start < b.start; });
  return ranges;
}

const QString kTransparentStyle = QStringLiteral("html, body { background: transparent; }");
const QString kLightTextStyle = QStringLiteral(
    "html, body { color: #e6e6e6 !important; background: transparent !important; } a { color: #7fb2ff; } "
    "blockquote { border-color: #555 !important; color: #aaa; }");
const QString kInvertingStyle = QStringLiteral(
    "html { filter: invert(0.92) hue-rotate(180deg); background: #fff !important; } img, video, picture, "
    "[style*=\"background-image\"] { filter: invert(1) hue-rotate(180deg); }");

}  // namespace

const QStringList &trackerURLFragments() {
  static const QStringList fragments = {
      QStringLiteral("/wf/open"), QStringLiteral("hubspot"), QStringLiteral("hs-analytics"),
      QStringLiteral("hubspotemail"), QStringLiteral("t.sidekickopen"), QStringLiteral("mailgun"),
      QStringLiteral("/o/eJ"), QStringLiteral("emltrk"), QStringLiteral("createsend"), QStringLiteral("cmail"),
      QStringLiteral("pardot"), QStringLiteral("marketo"), QStringLiteral("mktoresp"), QStringLiteral("eloqua"),
      QStringLiteral("doubleclick"), QStringLiteral("/open.aspx"), QStringLiteral("/open.php"),
      QStringLiteral("/track/open"), QStringLiteral("/tracking/"), QStringLiteral("/pixel"),
      QStringLiteral("pixel."), QStringLiteral("beacon"), QStringLiteral("openrate"), QStringLiteral("/e/o/"),
      QStringLiteral("trk."), QStringLiteral("click."), QStringLiteral("mlsend"), QStringLiteral("klclick"),
      QStringLiteral("klaviyo"),
      // Endpoints of the large sending services.
      QStringLiteral("list-manage.com/track"), QStringLiteral("mailchimp.com/track"),
      QStringLiteral("sendgrid.net/wf/open"), QStringLiteral("mandrillapp.com/track"),
      QStringLiteral("mailtrack.io"), QStringLiteral("mixmax.com"), QStringLiteral("superhuman.com"),
      QStringLiteral("exacttarget.com"), QStringLiteral("google-analytics.com"),
      QStringLiteral("facebook.com/tr"), QStringLiteral("app.link"), QStringLiteral("bnc.lt"),
      QStringLiteral("awstrack.me")};
  return fragments;
}

const QRegularExpression &imageTagPattern() {
  static const QRegularExpression pattern = caseless(R"(<img\b[^>]*>)");
  return pattern;
}

namespace {

// The same as QString::toLower, with a quick loop for ASCII text: a tag may
// hold megabytes of an inline picture's data.
QString lowered(QStringView text) {
  const char16_t *p = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i)
    if (p[i] >= 0x80) return text.toString().toLower();
  QString out(n, Qt::Uninitialized);
  char16_t *o = reinterpret_cast<char16_t *>(out.data());
  for (qsizetype i = 0; i < n; ++i) o[i] = p[i] >= u'A' && p[i] <= u'Z' ? char16_t(p[i] + 32) : p[i];
  return out;
}

// Whether any lower-cased tracker fragment occurs in `text`, in one pass:
// a table of the fragments' first two characters picks the few places
// worth comparing, where a search per fragment read a long source forty
// times.
class FragmentFinder {
 public:
  explicit FragmentFinder(const QStringList &fragments) {
    for (const QString &f : fragments) {
      const QString l = f.toLower();
      if (l.size() < 2 || l[0].unicode() >= 128 || l[1].unicode() >= 128) {
        other_ << l;  // not seen by the table: searched on its own
        continue;
      }
      qint16 &slot = slot_[l[0].unicode() * 128 + l[1].unicode()];
      if (slot < 0) {
        slot = qint16(byPrefix_.size());
        byPrefix_.append(QStringList());
      }
      byPrefix_[slot] << l;
    }
  }
  bool foundIn(QStringView text) const {
    for (const QString &f : other_)
      if (text.contains(f)) return true;
    const qsizetype n = text.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i + 1 < n; ++i) {
      if (p[i] >= 128 || p[i + 1] >= 128) continue;
      const qint16 slot = slot_[p[i] * 128 + p[i + 1]];
      if (slot < 0) continue;
      for (const QString &f : byPrefix_[slot])
        if (text.mid(i).startsWith(f)) return true;
    }
    return false;
  }

 private:
  std::array<qint16, 128 * 128> slot_ = [] {
    std::array<qint16, 128 * 128> a;
    a.fill(-1);
    return a;
  }();
  QList<QStringList> byPrefix_;
  QStringList other_;
};

// Every UTF-16 surrogate is in a pair. The regular expressions check this
// again over the whole subject at each call unless told it holds; over a
// mail with a large inline picture those checks cost more than the matching.
bool validUTF16(QStringView text) {
  const char16_t *p = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if ((p[i] & 0xF800) != 0xD800) continue;
    if (p[i] >= 0xDC00 || i + 1 == n || (p[i + 1] & 0xFC00) != 0xDC00) return false;
    ++i;
  }
  return true;
}

// Valid text skips the check; other text keeps it (and its outcome).
QRegularExpression::MatchOptions checkedOnce(QStringView text) {
  return validUTF16(text) ? QRegularExpression::DontCheckSubjectStringMatchOption
                          : QRegularExpression::NoMatchOption;
}

// `options` from checkedOnce over text that holds the tag.
bool trackingImage(QStringView tag, QRegularExpression::MatchOptions options) {
  const QString t = lowered(tag);
  if (!t.contains(QLatin1String("http"))) return false;
  static const QRegularExpression tinyAttribute(QStringLiteral(R"((width|height)\s*=\s*["']?\s*[01](px)?\s*["'\s/>])"));
  static const QRegularExpression tinyStyle(QStringLiteral(R"((width|height)\s*:\s*[01]px)"));
  static const QRegularExpression source(QStringLiteral(R"(src\s*=\s*["']?[^"'\s>]+)"));
  constexpr auto normal = QRegularExpression::NormalMatch;
  if (tinyAttribute.match(t, 0, normal, options).hasMatch() || tinyStyle.match(t, 0, normal, options).hasMatch())
    return true;
  // "display:none", "display: none" or "visibility:hidden", found by their
  // colon: a tag's picture data has none.
  const QStringView tv(t);
  for (qsizetype c = tv.indexOf(u':'); c >= 0; c = tv.indexOf(u':', c + 1)) {
    const QStringView before = tv.left(c), after = tv.mid(c + 1);
    if (before.endsWith(u"display") && (after.startsWith(u"none") || after.startsWith(u" none"))) return true;
    if (before.endsWith(u"visibility") && after.startsWith(u"hidden")) return true;
  }
  const QRegularExpressionMatch m = source.match(t, 0, normal, options);
  if (!m.hasMatch()) return false;
  static const FragmentFinder fragments(trackerURLFragments());
  return fragments.foundIn(m.capturedView(0));
}

}  // namespace

bool isTrackingImage(const QString &tag) { return trackingImage(tag, checkedOnce(tag)); }

namespace {

// The image tags of imageTagPattern() in order, as [start, end) ranges,
// without a match object per tag: "<img" in any ASCII case (the expression
// compares these letters so), no ASCII word character after it, and all to
// the next ">".
class ImageTags {
 public:
  explicit ImageTags(QStringView text) : text_(text) {}
  std::optional<std::pair<qsizetype, qsizetype>> next() {
    const char16_t *p = text_.utf16();
    const qsizetype n = text_.size();
    for (qsizetype i = text_.indexOf(u'<', from_); i >= 0 && i + 4 <= n; i = text_.indexOf(u'<', i + 1)) {
      if ((p[i + 1] | 0x20) != u'i' || (p[i + 2] | 0x20) != u'm' || (p[i + 3] | 0x20) != u'g') continue;
      if (i + 4 < n && isWordCharacter(p[i + 4])) continue;
      const qsizetype close = text_.indexOf(u'>', i + 4);
      if (close < 0) break;
      from_ = close + 1;
      return std::pair(i, close + 1);
    }
    from_ = n;
    return std::nullopt;
  }

 private:
  static bool isWordCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  }
  QStringView text_;
  qsizetype from_ = 0;
};

QString styleBlocksOf(const QString &html, QRegularExpression::MatchOptions options) {
  static const QRegularExpression block = caseless(R"(<style[^>]*>[\s\S]*?</style>)");
  QString out;
  auto it = block.globalMatch(html, 0, QRegularExpression::NormalMatch, options);
  while (it.hasNext()) out += it.next().capturedView(0);
  return out;
}

}  // namespace

QString styleBlocks(const QString &html) { return styleBlocksOf(html, checkedOnce(html)); }

QString plainToHTML(const QString &text) {
  QString linked;
  qsizetype at = 0;
  for (const LinkRange &r : linkRanges(text)) {
    if (r.start < at) continue;
    linked += escapeText(QStringView(text).mid(at, r.start - at));
    linked += QLatin1String("<a href=\"") + escapeText(r.href) + QLatin1String("\">") +
              escapeText(QStringView(text).mid(r.start, r.length)) + QLatin1String("</a>");
    at = r.start + r.length;
  }
  linked += escapeText(QStringView(text).mid(at));
  QStringList lines = linked.split(QLatin1Char('\n'));
  for (QString &line : lines)
    if (line.startsWith(QLatin1String("&gt;")))
      line = QLatin1String("<span style=\"color:#888\">") + line + QLatin1String("</span>");
  return QLatin1String("<div class=\"mr-plain\">") + lines.join(QLatin1Char('\n')) + QLatin1String("</div>");
}

QString scaleText(double scale) {
  QString s = QString::number(scale, 'g', 15);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QLatin1String(".0");
  return s;
}

QString reloadKey(const QString &html, bool loadRemote, bool dark, double scale) {
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return QString::number(qHash(html)) + QLatin1Char('-') + flag(loadRemote) + QLatin1Char('-') + flag(dark) +
         QLatin1Char('-') + scaleText(scale);
}

QString contentSecurityPolicy(bool loadRemote) {
  const QString images = loadRemote ? QStringLiteral("data: cid: https: http:") : QStringLiteral("data: cid:");
  const QString extra = loadRemote ? QStringLiteral("https:") : QString();
  return QStringLiteral("default-src 'none'; img-src ") + images + QStringLiteral("; style-src 'unsafe-inline' ") +
         extra + QStringLiteral("; font-src data: ") + extra + QStringLiteral("; media-src data:");
}

namespace {

// A data: URI's base64 payload is never markup, and in a mail with an inline
// picture it is megabytes long. The scans read the text with each payload
// cut out and marked; the payloads go back into the finished document.
// A mark is the opening noncharacter, the payload's index in hexadecimal
// digits of their own, and the closing one: nothing the scans look for,
// and read as the source's own characters would be.
constexpr char16_t kCutOpen = 0xFDD0, kCutClose = 0xFDD1, kCutDigit = 0xFDE0;

bool isCutCharacter(char16_t c) { return c >= 0xFDD0 && c <= 0xFDEF; }

// Without a branch a character, so that the compiler may take many at once.
bool holdsCutCharacter(QStringView text) {
  bool any = false;
  for (QChar c : text) any |= char16_t(c.unicode() - 0xFDD0) < 0x20;
  return any;
}

constexpr std::array<bool, 128> kBase64Characters = [] {
  std::array<bool, 128> a{};
  for (char16_t c = 0; c < 128; ++c)
    a[c] = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/' || c == u'=';
  return a;
}();

// The end of the run of base64 characters at `from`, eight characters a
// step where the processor allows: comparing ranges one character at a
// time mispredicts on every change of letter case.
qsizetype base64RunEnd(const char16_t *p, qsizetype from, qsizetype n) {
  qsizetype i = from;
#ifdef __SSE2__
  const auto within = [](__m128i v, char16_t lo, char16_t hi) {
    const __m128i d = _mm_sub_epi16(v, _mm_set1_epi16(short(lo)));
    return _mm_cmpeq_epi16(_mm_subs_epu16(d, _mm_set1_epi16(short(hi - lo))), _mm_setzero_si128());
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i ok = _mm_or_si128(
        _mm_or_si128(within(v, u'A', u'Z'), within(v, u'a', u'z')),
        _mm_or_si128(_mm_or_si128(within(v, u'0', u'9'), _mm_cmpeq_epi16(v, _mm_set1_epi16(short(u'+')))),
                     _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(u'/'))),
                                  _mm_cmpeq_epi16(v, _mm_set1_epi16(short(u'='))))));
    if (_mm_movemask_epi8(ok) != 0xFFFF) break;
  }
#endif
  while (i < n && p[i] < 128 && kBase64Characters[p[i]]) ++i;
  return i;
}

// Whether the text at `p` is `word` (lower-case ASCII) in any ASCII case.
bool asciiCaseless(const char16_t *p, const char *word) {
  for (; *word; ++p, ++word) {
    const char16_t w = char16_t(*word);
    if (w >= u'a' && w <= u'z' ? (*p | 0x20) != w : *p != w) return false;
  }
  return true;
}

void appendMark(QString &out, qsizetype index) {
  out += QChar(kCutOpen);
  int shift = 0;
  while (shift + 4 < int(sizeof(qsizetype) * 8) && (index >> (shift + 4)) != 0) shift += 4;
  for (; shift >= 0; shift -= 4) out += QChar(char16_t(kCutDigit + ((index >> shift) & 0xF)));
  out += QChar(kCutClose);
}

struct CutText {
  QString text;
  QList<QStringView> payloads;  // into the source text

  void cut(QStringView payload) {
    appendMark(text, payloads.size());
    payloads.append(payload);
  }
  // A character of the marks' own, where the text holds one, is cut out as
  // a payload of its own, so that no mark is ever read from the source.
  void keep(QStringView part) {
    if (!holdsCutCharacter(part)) {
      text += part;
      return;
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < part.size(); ++i) {
      if (!isCutCharacter(part[i].unicode())) continue;
      text += part.mid(from, i - from);
      cut(part.mid(i, 1));
      from = i + 1;
    }
    text += part.mid(from);
  }
};

// Nothing when the text has no payload.
std::optional<CutText> cutPayloads(QStringView html) {
  CutText cut;
  const char16_t *p = html.utf16();
  const qsizetype n = html.size();
  qsizetype kept = 0;
  for (qsizetype c = html.indexOf(u':'); c >= 0; c = html.indexOf(u':', c + 1)) {
    if (c < 4 || !asciiCaseless(p + c - 4, "data")) continue;
    // The media type and its parameters, to the comma: short, and within
    // one attribute value or url().
    qsizetype comma = -1;
    for (qsizetype i = c + 1; i < n && i <= c + 256; ++i) {
      const char16_t ch = p[i];
      if (ch == u',') {
        comma = i;
        break;
      }
      if (ch <= u' ' || ch == u'"' || ch == u'\'' || ch == u'<' || ch == u'>' || ch == u'(' || ch == u')') break;
    }
    if (comma < 0 || comma - c - 1 < 7 || !asciiCaseless(p + comma - 7, ";base64")) continue;
    const qsizetype end = base64RunEnd(p, comma + 1, n);
    if (end == comma + 1) continue;
    if (cut.payloads.isEmpty()) cut.text.reserve(n / 4);
    cut.keep(html.mid(kept, comma + 1 - kept));
    cut.cut(html.mid(comma + 1, end - comma - 1));
    kept = end;
    c = end - 1;
  }
  if (cut.payloads.isEmpty()) return std::nullopt;
  cut.keep(html.mid(kept));
  return cut;
}

// The document with every mark replaced by its payload.
QString withPayloads(const QString &doc, const QList<QStringView> &payloads) {
  qsizetype room = doc.size();
  for (QStringView payload : payloads) room += payload.size();
  QString out;
  out.reserve(room);
  const char16_t *p = reinterpret_cast<const char16_t *>(doc.utf16());
  const qsizetype n = doc.size();
  qsizetype kept = 0;
  for (qsizetype at = doc.indexOf(QChar(kCutOpen)); at >= 0; at = doc.indexOf(QChar(kCutOpen), kept)) {
    qsizetype index = 0, i = at + 1;
    for (; i < n && p[i] >= kCutDigit && p[i] <= kCutDigit + 0xF; ++i) index = index * 16 + (p[i] - kCutDigit);
    out += QStringView(doc).mid(kept, at - kept);
    // Every mark is whole: the scans cut only at "<" and ">", which no payload holds.
    Q_ASSERT(i < n && p[i] == kCutClose && index < payloads.size());
    out += payloads.value(index);
    kept = i + 1;
  }
  out += QStringView(doc).mid(kept);
  return out;
}

// The document of `html`; with `htmlOnly`, nothing when it reads as plain text.
std::optional<MessageDocument> composed(const QString &html, bool loadRemote, bool dark, double scale, bool htmlOnly) {
  // One pass, copying the text between tracking images once: removing them
  // one by one moved the rest of a large mail every time.
  QString cleaned;
  qsizetype kept = 0;
  // The tags and the text between them are cut at "<" and ">": what holds
  // for the whole holds for every part.
  const QRegularExpression::MatchOptions options = checkedOnce(html);
  constexpr auto normal = QRegularExpression::NormalMatch;
  // Text the expressions refuse (a broken surrogate) has no tags for them.
  if (options != QRegularExpression::NoMatchOption) {
    for (ImageTags tags(html); const auto tag = tags.next();) {
      if (!trackingImage(QStringView(html).mid(tag->first, tag->second - tag->first), options)) continue;
      if (kept == 0) cleaned.reserve(html.size());
      cleaned += QStringView(html).mid(kept, tag->first - kept);
      kept = tag->second;
    }
  }
  if (kept == 0) cleaned = html;
  else cleaned += QStringView(html).mid(kept);

  static const QRegularExpression remoteAttribute = caseless(R"((src|background)\s*=\s*["']?\s*https?:)");
  static const QRegularExpression remoteURL = caseless(R"(url\(\s*["']?https?:)");
  static const QRegularExpression htmlMarker = caseless(R"(<(html|body|div|p|table|br|span)[\s>/])");
  static const QRegularExpression ownColours = caseless(R"((bgcolor|background|<style))");
  const bool remote = remoteAttribute.match(cleaned, 0, normal, options).hasMatch() ||
                      remoteURL.match(cleaned, 0, normal, options).hasMatch();

  QString plainBody, styles, modeStyle;
  QStringView body;
  bool inverting = false;
  if (!htmlMarker.match(cleaned, 0, normal, options).hasMatch()) {
    if (htmlOnly) return std::nullopt;
    plainBody = plainToHTML(cleaned);
    body = plainBody;
    modeStyle = dark ? kLightTextStyle : kTransparentStyle;
  } else {
    body = htmlBodyContentView(cleaned);
    styles = styleBlocksOf(cleaned, options);
    if (!dark) {
      modeStyle = kTransparentStyle;
    } else if (ownColours.match(cleaned, 0, normal, options).hasMatch()) {
      modeStyle = kInvertingStyle;
      inverting = true;
    } else {
      modeStyle = kLightTextStyle;
    }
  }
  const QString scheme = dark && !inverting ? QStringLiteral("dark") : QStringLiteral("light");

  QString doc;
  doc.reserve(body.size() + styles.size() + 1400);
  doc += QLatin1String("<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n");
  doc += QLatin1String("<meta http-equiv=\"Content-Security-Policy\" content=\"") + contentSecurityPolicy(loadRemote) +
         QLatin1String("\">\n");
  doc += QLatin1String("<meta name=\"color-scheme\" content=\"") + scheme + QLatin1String("\">\n");
  doc += QLatin1String("<style>\n");
  // The view holds only a band of a long body and scrolls it there itself:
  // no scroll bar down the side, and the page does not scroll on its own.
  doc += QLatin1String("html { zoom: ") + scaleText(scale) + QLatin1String("; overflow-y: hidden; }\n");
  doc += QLatin1String(
      "body { margin: 0; padding: 2px 2px 8px; font: 14px/1.5 -apple-system, \"SF Pro Text\", Helvetica, sans-serif; "
      "color: #1d1d1f; word-wrap: break-word; overflow-wrap: anywhere; }\n"
      "img { max-width: 100%; height: auto; }\n"
      "table { max-width: 100% !important; }\n"
      "pre, code { white-space: pre-wrap; }\n"
      "blockquote { margin: 0 0 0 .6em; padding-left: .8em; border-left: 2px solid #ccc; color: #666; }\n"
      "a { color: #2b6cff; }\n"
      ".mr-plain { white-space: pre-wrap; }\n");
  doc += modeStyle + QLatin1Char('\n');
  doc += QLatin1String("</style>") + styles + QLatin1String("</head><body>");
  doc += body;
  doc += QLatin1String("</body></html>");
  return MessageDocument{doc, remote};
}

}  // namespace

MessageDocument document(const QString &html, bool loadRemote, bool dark, double scale) {
  if (const std::optional<CutText> cut = cutPayloads(html)) {
    if (std::optional<MessageDocument> doc = composed(cut->text, loadRemote, dark, scale, true)) {
      doc->text = withPayloads(doc->text, cut->payloads);
      return *doc;
    }
  }
  return *composed(html, loadRemote, dark, scale, false);
}

}  // namespace quirn::message_document
