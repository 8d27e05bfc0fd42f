// Text of the zip-based office documents: the members that hold their words,
// in the order a person would list them, with the markup taken out.

#include "ai/attachment_text.h"
#include "ai/zip.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <functional>

namespace quirn::AttachmentText {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUTF8(const QByteArray &bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0;
    if ((b & 0xE0) == 0xC0) length = 2, code = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) length = 3, code = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) length = 4, code = b & 0x07;
    else return false;
    if (n - i < length) return false;
    for (int k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The markup taken out of one member. Worked on the UTF-8 bytes (every
// character that matters is ASCII) in linear passes: a member may be tens of
// megabytes of tags.
QString xmlText(QByteArray xml) {
  // Paragraph, shared-string, cell and row ends become a space and a line end.
  for (const char *end : {"</w:p>", "</a:p>", "</si>", "</c>", "</row>"}) xml.replace(end, " \n");
  // Every remaining tag: a "<", at least one character, the first ">" after it.
  QByteArray text;
  text.reserve(qMin<qsizetype>(xml.size(), 1 << 20));
  const char *p = xml.constData();
  const qsizetype n = xml.size();
  qsizetype i = 0;
  while (i < n) {
    const void *open = std::memchr(p + i, '<', size_t(n - i));
    if (!open) break;
    const qsizetype at = static_cast<const char *>(open) - p;
    text.append(p + i, at - i);
    const void *close = at + 1 < n ? std::memchr(p + at + 1, '>', size_t(n - at - 1)) : nullptr;
    if (!close) {
      i = at;  // no tag from here on
      break;
    }
    const qsizetype closeAt = static_cast<const char *>(close) - p;
    if (closeAt == at + 1) {
      text.append('<');  // "<>" is no tag
      i = at + 1;
    } else {
      i = closeAt + 1;
    }
  }
  if (i < n) text.append(p + i, n - i);
  text.replace("&lt;", "<");
  text.replace("&gt;", ">");
  text.replace("&quot;", "\"");
  text.replace("&apos;", "'");
  text.replace("&amp;", "&");
  return QString::fromUtf8(text);
}

QCollator naturalOrder() {
  // The user's language; the C locale has no collation, so English stands in.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
  QCollator collator(locale);
  collator.setNumericMode(true);
  return collator;
}

std::optional<QString> officeText(const QByteArray &data, const std::function<bool(const QString &)> &wanted) {
  QList<Zip::Entry> members;
  for (const Zip::Entry &e : Zip::entries(data))
    if (wanted(e.name)) members << e;
  if (members.isEmpty()) return std::nullopt;
  const QCollator collator = naturalOrder();
  std::stable_sort(members.begin(), members.end(),
                   [&](const Zip::Entry &a, const Zip::Entry &b) { return collator.compare(a.name, b.name) < 0; });
  QString text;
  // Central records may all point at one large member: what a document may
  // unpack is bounded in all, not per member.
  qint64 budget = kUnpackedPerDocument;
  for (const Zip::Entry &e : members) {
    if (e.size > budget) break;
    const std::optional<QByteArray> bytes = Zip::extract(data, e);
    if (!bytes) continue;
    budget -= bytes->size();
    if (!isUTF8(*bytes)) continue;
    text += xmlText(*bytes);
    text += QLatin1Char('\n');
    if (text.size() > kMessageCharacters && hasMoreCharactersThan(text, kMessageCharacters)) break;
  }
  return text;
}

}  // namespace

std::optional<QString> docxText(const QByteArray &data) {
  return officeText(data, [](const QString &n) { return n == QLatin1String("word/document.xml"); });
}

std::optional<QString> xlsxText(const QByteArray &data) {
  return officeText(data, [](const QString &n) {
    return n == QLatin1String("xl/sharedStrings.xml") || n.startsWith(QLatin1String("xl/worksheets/sheet"));
  });
}

std::optional<QString> pptxText(const QByteArray &data) {
  return officeText(data, [](const QString &n) {
    return n.startsWith(QLatin1String("ppt/slides/slide")) && n.endsWith(QLatin1String(".xml"));
  });
}

}  // namespace quirn::AttachmentText
