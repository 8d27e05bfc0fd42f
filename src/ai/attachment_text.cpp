// The dispatcher over a message's attachments and the reader of plain text.
// The PDF and picture readers are reached through MediaReaders.

#include "ai/attachment_text.h"

#include "protocols/text_utils.h"

#include <QStringDecoder>

namespace quirn::AttachmentText {

namespace {

enum class Reader { none, pdf, docx, xlsx, pptx, rich, plain, picture };

// Only the part after the last slash counts, so a dot in a folder name is ignored: "a.b/readme"
// gives an empty text, "x/Report.PDF" gives "pdf".
QString extensionOf(const QString &filename) {
  const QString last = filename.section(QLatin1Char('/'), -1);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

// The order of the tests decides when name and type disagree: a PDF type beats every extension,
// and "notes.txt" sent as image/png is read as plain text. Both arguments are expected in lower
// case.
Reader readerFor(const QString &ext, const QString &type) {
  static const QStringList plainExtensions{"txt", "csv", "tsv", "md", "json", "xml", "ics", "vcf", "log"};
  static const QStringList pictureExtensions{"jpg", "jpeg", "png", "heic", "tiff", "tif", "gif", "webp"};
  if (ext == QLatin1String("pdf") || type == QLatin1String("application/pdf")) return Reader::pdf;
  if (ext == QLatin1String("docx") || ext == QLatin1String("dotx")) return Reader::docx;
  if (ext == QLatin1String("xlsx") || ext == QLatin1String("xlsm")) return Reader::xlsx;
  if (ext == QLatin1String("pptx") || ext == QLatin1String("ppsx")) return Reader::pptx;
  if (ext == QLatin1String("doc") || ext == QLatin1String("rtf") || ext == QLatin1String("odt")) return Reader::rich;
  if (plainExtensions.contains(ext) || type.startsWith(QLatin1String("text/"))) return Reader::plain;
  if (type.startsWith(QLatin1String("image/")) || pictureExtensions.contains(ext)) return Reader::picture;
  return Reader::none;
}

}  // namespace

QString plainText(const QByteArray &data, bool html) {
  QByteArray bytes = data.left(kPlainTextBytes);
  // A cut inside a multi-byte sequence is no reason to read the whole file
  // as Latin-1: the cut moves back to that sequence's first byte.
  if (data.size() > kPlainTextBytes) {
    // Walks back over at most three continuation bytes to the lead byte, which says how many
    // should follow. If the cut falls after the C3 of C3 A9, one is needed and none is there, so
    // C3 is dropped; with both bytes present nothing is.
    qsizetype lead = bytes.size() - 1;
    int continuation = 0;
    while (lead >= 0 && continuation < 3 && (uchar(bytes[lead]) & 0xC0) == 0x80) {
      --lead;
      ++continuation;
    }
    if (lead >= 0) {
      const uchar b = uchar(bytes[lead]);
      const int needed = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      if (needed > continuation) bytes.truncate(lead);
    }
  }
  // Stateless makes an unfinished sequence at the end an error instead of keeping it for a next
  // call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Storing the result in a QString runs the conversion; hasError() means something only after
  // that.
  QString text = utf8.decode(bytes);
  // Latin-1 gives every byte a character, so this cannot fail. It starts from the bytes before the
  // cut was moved back.
  if (utf8.hasError()) text = QString::fromLatin1(data.left(kPlainTextBytes));
  return html ? htmlToPlainText(text) : text;
}

// Anything but "rtf" and "odt" goes to docText(); from extract() that is only "doc".
std::optional<QString> richText(const QByteArray &data, const QString &extension) {
  if (extension == QLatin1String("rtf")) return rtfText(data);
  if (extension == QLatin1String("odt")) return odtText(data);
  return docText(data);
}

QString extract(const QList<Attachment> &attachments, const MediaReaders &media) {
  QString result;
  int pictures = 0;
  for (const Attachment &a : attachments) {
    if (a.inline_ || a.data.size() > kLargestAttachment) continue;
    const QString ext = extensionOf(a.filename);
    const QString type = a.mimeType.toLower();
    std::optional<QString> text;
    switch (readerFor(ext, type)) {
    // Inside the switch, `continue` moves on to the next attachment, while `break` goes on to the
    // code that adds the text.
    case Reader::none: continue;
    case Reader::pdf:
      if (media.pdf) text = media.pdf(a.data);
      break;
    case Reader::docx: text = docxText(a.data); break;
    case Reader::xlsx: text = xlsxText(a.data); break;
    case Reader::pptx: text = pptxText(a.data); break;
    case Reader::rich: text = richText(a.data, ext); break;
    case Reader::plain:
      text = plainText(a.data, ext == QLatin1String("html") || ext == QLatin1String("htm") ||
                                   type == QLatin1String("text/html"));
      break;
    case Reader::picture:
      // A picture that is too small does not use up one of the places; one that is tried does,
      // even if no words come out.
      if (pictures >= kPicturesPerMessage || a.data.size() < kSmallestPicture) continue;
      ++pictures;
      if (media.picture) text = media.picture(a.data);
      break;
    }
    if (!text) continue;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) continue;
    result += QLatin1Char('\n') + a.filename + QLatin1Char('\n') + collapseWhitespace(trimmed);
    // The cheap length test comes first, as a text never has more characters than code units. The
    // overshoot is cut off at the return.
    if (result.size() > kMessageCharacters && hasMoreCharactersThan(result, kMessageCharacters)) break;
  }
  return firstCharacters(result, kMessageCharacters);
}

}  // namespace quirn::AttachmentText
