// The dispatcher over a message's attachments and the readers of plain text,
// PDF and pictures.

#include "ai/attachment_text.h"

#include "protocols/text_utils.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPdfDocument>
#include <QStringDecoder>

#include <libheif/heif.h>
#include <tesseract/baseapi.h>

#include <clocale>
#include <memory>

namespace quirn::AttachmentText {

namespace {

// Pictures claiming more than this are refused before any pixel is decoded.
constexpr qint64 kLargestPicturePixels = 64LL * 1000 * 1000;
constexpr int kRenderWidth = 1600;
constexpr int kRenderHeight = 2200;

enum class Reader { none, pdf, docx, xlsx, pptx, rich, plain, picture };

QString extensionOf(const QString &filename) {
  const QString last = filename.section(QLatin1Char('/'), -1);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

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

// Transparent areas become white: grey of a transparent black is black, and
// black pages hold no words for the recogniser.
// Blended by hand: a QPainter would need a GUI application in the extractor.
QImage onWhite(const QImage &image) {
  QImage source = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(source.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const QRgb p = row[x];
      const int a = qAlpha(p);
      const auto over = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
      row[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
    }
  }
  return source;
}

QSize fittedWithin(QSize size, int width, int height) {
  if (size.isEmpty()) return {};
  return size.scaled(width, height, Qt::KeepAspectRatio);
}

// Downscale only: a small picture is recognised at its own size.
QSize downscaled(QSize size) {
  if (size.width() <= kPictureSide && size.height() <= kPictureSide) return size;
  return size.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QImage> heifImage(const QByteArray &data) {
  if (heif_check_filetype(reinterpret_cast<const uint8_t *>(data.constData()), int(qMin<qsizetype>(data.size(), 64))) ==
      heif_filetype_no)
    return std::nullopt;
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  if (!context) return std::nullopt;
  if (heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  heif_image_handle *rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
  const qint64 w = heif_image_handle_get_width(handle.get());
  const qint64 h = heif_image_handle_get_height(handle.get());
  if (w <= 0 || h <= 0 || w * h > kLargestPicturePixels) return std::nullopt;
  heif_image *rawImage = nullptr;
  // Decoding applies the picture's rotation and mirroring.
  if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
  int stride = 0;
  const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (!pixels || width <= 0 || height <= 0) return std::nullopt;
  QImage copy = QImage(pixels, width, height, stride, QImage::Format_RGB888).copy();
  if (copy.isNull()) return std::nullopt;
  const QSize target = downscaled(copy.size());
  return target == copy.size() ? copy : copy.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

tesseract::TessBaseAPI *recogniser() {
  thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
  thread_local bool tried = false;
  if (!tried) {
    tried = true;
    // Tesseract reads its data with the C library's number parsing: a
    // comma-decimal locale set by Qt would misread it.
    std::setlocale(LC_NUMERIC, "C");
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    if (made->Init(nullptr, "eng") == 0) api = std::move(made);
  }
  return api.get();
}

}  // namespace

QString plainText(const QByteArray &data, bool html) {
  QByteArray bytes = data.left(kPlainTextBytes);
  // A cut inside a multi-byte sequence is no reason to read the whole file
  // as Latin-1: the cut moves back to that sequence's first byte.
  if (data.size() > kPlainTextBytes) {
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
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(data.left(kPlainTextBytes));
  return html ? htmlToPlainText(text) : text;
}

std::optional<QString> pdfText(const QByteArray &data) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None)
    return std::nullopt;
  QString text;
  const int pages = document.pageCount();
  for (int page = 0; page < qMin(pages, kPDFTextPages); ++page) {
    text += document.getAllText(page).text();
    text += QLatin1Char('\n');
    if (text.size() > kMessageCharacters && characterCount(text) > kMessageCharacters) break;
  }
  if (characterCount(text.trimmed()) > 19) return text;
  for (int page = 0; page < qMin(pages, kScannedPages); ++page) {
    const QSize size = fittedWithin(document.pagePointSize(page).toSize(), kRenderWidth, kRenderHeight);
    if (size.isEmpty()) continue;
    const QImage rendered = document.render(page, size);
    if (rendered.isNull()) continue;
    text += ocr(onWhite(rendered)).value_or(QString());
    text += QLatin1Char('\n');
  }
  return text;
}

std::optional<QString> ocr(const QImage &image) {
  if (image.isNull()) return std::nullopt;
  tesseract::TessBaseAPI *api = recogniser();
  if (!api) return std::nullopt;
  const QImage grey = (image.hasAlphaChannel() ? onWhite(image) : image).convertToFormat(QImage::Format_Grayscale8);
  api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  api->SetSourceResolution(300);
  QStringList lines;
  if (api->Recognize(nullptr) == 0) {
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
      do {
        std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!line) continue;
        const QString text = QString::fromUtf8(line.get()).trimmed();
        if (!text.isEmpty()) lines << text;
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
  }
  api->Clear();
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QLatin1Char('\n'));
}

std::optional<QString> thumbnail(const QByteArray &data) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    // The header's claim is checked before a pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kLargestPicturePixels) return std::nullopt;
    const QSize target = downscaled(size);
    if (target != size) reader.setScaledSize(target);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return ocr(image);
  }
  if (const std::optional<QImage> image = heifImage(data)) return ocr(*image);
  return std::nullopt;
}

std::optional<QString> richText(const QByteArray &data, const QString &extension) {
  if (extension == QLatin1String("rtf")) return rtfText(data);
  if (extension == QLatin1String("odt")) return odtText(data);
  return docText(data);
}

QString extract(const QList<Attachment> &attachments) {
  QString result;
  int pictures = 0;
  for (const Attachment &a : attachments) {
    if (a.inline_ || a.data.size() > kLargestAttachment) continue;
    const QString ext = extensionOf(a.filename);
    const QString type = a.mimeType.toLower();
    std::optional<QString> text;
    switch (readerFor(ext, type)) {
    case Reader::none: continue;
    case Reader::pdf: text = pdfText(a.data); break;
    case Reader::docx: text = docxText(a.data); break;
    case Reader::xlsx: text = xlsxText(a.data); break;
    case Reader::pptx: text = pptxText(a.data); break;
    case Reader::rich: text = richText(a.data, ext); break;
    case Reader::plain:
      text = plainText(a.data, ext == QLatin1String("html") || ext == QLatin1String("htm") ||
                                   type == QLatin1String("text/html"));
      break;
    case Reader::picture:
      if (pictures >= kPicturesPerMessage || a.data.size() < kSmallestPicture) continue;
      ++pictures;
      text = thumbnail(a.data);
      break;
    }
    if (!text) continue;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) continue;
    result += QLatin1Char('\n') + a.filename + QLatin1Char('\n') + collapseWhitespace(trimmed);
    if (result.size() > kMessageCharacters && characterCount(result) > kMessageCharacters) break;
  }
  return firstCharacters(result, kMessageCharacters);
}

}  // namespace quirn::AttachmentText
