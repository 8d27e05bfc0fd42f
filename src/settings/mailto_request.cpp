#include "settings/mailto_request.h"

#include "protocols/mime_parser.h"

#include <QRegularExpression>

namespace quirn::Mailto {

namespace {

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

QString decodeLossy(const QString &text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

bool hasLineBreak(const QString &s) { return s.contains(u'\r') || s.contains(u'\n'); }

bool hasControl(const QString &s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format) return true;
  return false;
}

// Addresses of one field. A value with a line break is refused whole: it
// could only be an attempt to add header lines.
QList<Address> addressesOf(const QString &text) {
  if (text.isEmpty() || hasLineBreak(text)) return {};
  QList<Address> out;
  for (const Address &a : MIMEParser::parseAddressList(text)) {
    if (!isPlainAddress(a.email)) continue;
    // A name that hides a line break in an encoded word, or that poses as
    // another address ("<a@b><c@d>"), makes the item more than one address.
    if (a.name && (hasControl(*a.name) || a.name->contains(u'<') || a.name->contains(u'>'))) continue;
    out << a;
  }
  return out;
}

} // namespace

std::optional<QString> percentDecode(const QString &text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  const QByteArray utf8 = text.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c != '%') {
      bytes += c;
      continue;
    }
    if (i + 2 >= utf8.size()) return std::nullopt;
    const int hi = hexValue(QChar(utf8[i + 1])), lo = hexValue(QChar(utf8[i + 2]));
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += char(hi * 16 + lo);
    i += 2;
  }
  // Invalid or cut-off UTF-8 turns into replacement characters, which do not
  // encode back to the same bytes.
  QString out = QString::fromUtf8(bytes);
  if (out.toUtf8() != bytes) return std::nullopt;
  return out;
}

QUrl urlFromText(const QString &text) {
  // QUrl's tolerant reading takes every "%" literally once one is lone; only
  // the lone ones are meant so.
  QString escaped;
  escaped.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && !(i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0))
      escaped += QLatin1String("%25");
    else
      escaped += text[i];
  }
  return QUrl(escaped, QUrl::TolerantMode);
}

QList<MailtoQueryItem> queryItems(const QString &encodedQuery) {
  QList<MailtoQueryItem> items;
  if (encodedQuery.isEmpty()) return items;
  for (const QString &item : encodedQuery.split(u'&')) {
    const qsizetype eq = item.indexOf(u'=');
    auto decode = [](const QString &s) { return percentDecode(s).value_or(decodeLossy(s)); };
    if (eq < 0) items << MailtoQueryItem{decode(item), std::nullopt};
    else items << MailtoQueryItem{decode(item.left(eq)), decode(item.mid(eq + 1))};
  }
  return items;
}

QString queryValue(const QString &name, const QList<MailtoQueryItem> &items) {
  for (const MailtoQueryItem &item : items)
    if (item.name.toLower() == name) return item.value.value_or(QString());
  return {};
}

bool isPlainAddress(const QString &email) {
  const qsizetype at = email.lastIndexOf(u'@');
  if (at <= 0 || at == email.size() - 1) return false;
  const QString local = email.left(at), domain = email.mid(at + 1);
  for (QChar c : email) {
    if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace() || c.category() == QChar::Other_Format) return false;
    if (QStringView(u"<>()[]\\,;:\"").contains(c)) return false;
  }
  if (local.contains(u'@')) return false;
  if (local.startsWith(u'.') || local.endsWith(u'.') || local.contains(QLatin1String(".."))) return false;
  for (const QString &label : domain.split(u'.')) {
    if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-')) return false;
    for (QChar c : label)
      if (!c.isLetterOrNumber() && c != u'-') return false;
  }
  return true;
}

std::optional<MailtoRequest> parse(const QUrl &url) {
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("mailto")) return std::nullopt;

  // The address part may arrive encoded twice ("%2540" for "@"); a second
  // decoding that fails leaves it as decoded once.
  const QString rawPath = url.path(QUrl::FullyEncoded);
  const QString once = percentDecode(rawPath).value_or(decodeLossy(rawPath));
  const QString path = percentDecode(once).value_or(once);

  const QList<MailtoQueryItem> items = url.hasQuery() ? queryItems(url.query(QUrl::FullyEncoded)) : QList<MailtoQueryItem>{};

  MailtoRequest request;
  request.to = addressesOf(path) + addressesOf(queryValue("to", items));
  request.cc = addressesOf(queryValue("cc", items));
  request.bcc = addressesOf(queryValue("bcc", items));
  QString subject = queryValue("subject", items);
  const qsizetype brk = subject.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  if (brk >= 0) subject.truncate(brk);
  request.subject = subject;
  request.body = queryValue("body", items);
  return request;
}

} // namespace quirn::Mailto
