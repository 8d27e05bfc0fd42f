#include "ui/thread/message_document.h"

#include "protocols/link_detector.h"
#include "ui/compose/body_helpers.h"

#include <QHash>

#include <algorithm>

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

bool isTrackingImage(const QString &tag) {
  const QString t = tag.toLower();
  if (!t.contains(QLatin1String("http"))) return false;
  static const QRegularExpression tinyAttribute(QStringLiteral(R"((width|height)\s*=\s*["']?\s*[01](px)?\s*["'\s/>])"));
  static const QRegularExpression tinyStyle(QStringLiteral(R"((width|height)\s*:\s*[01]px)"));
  static const QRegularExpression source(QStringLiteral(R"(src\s*=\s*["']?[^"'\s>]+)"));
  if (tinyAttribute.match(t).hasMatch() || tinyStyle.match(t).hasMatch()) return true;
  if (t.contains(QLatin1String("display:none")) || t.contains(QLatin1String("display: none")) ||
      t.contains(QLatin1String("visibility:hidden")))
    return true;
  const QRegularExpressionMatch m = source.match(t);
  if (!m.hasMatch()) return false;
  const QStringView src = m.capturedView(0);
  static const QStringList lowered = [] {
    QStringList l;
    for (const QString &f : trackerURLFragments()) l << f.toLower();
    return l;
  }();
  return std::any_of(lowered.begin(), lowered.end(), [&](const QString &f) { return src.contains(f); });
}

QString styleBlocks(const QString &html) {
  static const QRegularExpression block = caseless(R"(<style[^>]*>[\s\S]*?</style>)");
  QString out;
  auto it = block.globalMatch(html);
  while (it.hasNext()) out += it.next().capturedView(0);
  return out;
}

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

MessageDocument document(const QString &html, bool loadRemote, bool dark, double scale) {
  QString cleaned = html;
  // From the last tag to the first, so earlier positions stay valid.
  QList<QRegularExpressionMatch> tags;
  for (auto it = imageTagPattern().globalMatch(html); it.hasNext();) tags.append(it.next());
  for (auto m = tags.crbegin(); m != tags.crend(); ++m)
    if (isTrackingImage(m->captured(0))) cleaned.remove(m->capturedStart(0), m->capturedLength(0));

  static const QRegularExpression remoteAttribute = caseless(R"((src|background)\s*=\s*["']?\s*https?:)");
  static const QRegularExpression remoteURL = caseless(R"(url\(\s*["']?https?:)");
  static const QRegularExpression htmlMarker = caseless(R"(<(html|body|div|p|table|br|span)[\s>/])");
  static const QRegularExpression ownColours = caseless(R"((bgcolor|background|<style))");
  const bool remote = remoteAttribute.match(cleaned).hasMatch() || remoteURL.match(cleaned).hasMatch();

  QString body, styles, modeStyle;
  bool inverting = false;
  if (!htmlMarker.match(cleaned).hasMatch()) {
    body = plainToHTML(cleaned);
    modeStyle = dark ? kLightTextStyle : kTransparentStyle;
  } else {
    body = htmlBodyContent(cleaned);
    styles = styleBlocks(cleaned);
    if (!dark) {
      modeStyle = kTransparentStyle;
    } else if (ownColours.match(cleaned).hasMatch()) {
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
  doc += QLatin1String("html { zoom: ") + scaleText(scale) + QLatin1String("; }\n");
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
  doc += QLatin1String("</style>") + styles + QLatin1String("</head><body>") + body + QLatin1String("</body></html>");
  return {doc, remote};
}

}  // namespace quirn::message_document
