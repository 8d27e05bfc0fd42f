// The readers of PDF and pictures, over Qt PDF, the image readers, libheif
// and tesseract.

#include "ai/attachment_text.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPdfDocument>

#include <libheif/heif.h>
#include <tesseract/baseapi.h>

#include <clocale>
#include <memory>

namespace quirn::AttachmentText {

namespace {

// Pictures claiming more than this are refused before any pixel is decoded.
constexpr qint64 kLargestPicturePixels = 64LL * 1000 * 1000;
// A scanned page is fitted into this box of pixels and keeps its shape: a page of 612 x 792 points
// becomes 1600 x 2070, because the width reaches its limit first.
constexpr int kRenderWidth = 1600;
constexpr int kRenderHeight = 2200;

// Transparent areas become white: grey of a transparent black is black, and
// black pages hold no words for the recogniser.
// Blended by hand: a QPainter would need a GUI application in the extractor.
QImage onWhite(const QImage &image) {
  // The blend below needs channels that are not premultiplied by alpha, and rows of 32-bit pixels
  // that can be addressed as QRgb. The caller's image stays as it was.
  QImage source = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < source.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(source.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const QRgb p = row[x];
      const int a = qAlpha(p);
      // With a = 0 the result is 255 whatever c holds, with a = 255 it is c itself; black at a =
      // 128 gives 255 * 127 / 255 = 127. qRgb then makes the pixel opaque.
      const auto over = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
      row[x] = qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
    }
  }
  return source;
}

QSize fittedWithin(QSize size, int width, int height) {
  // An empty result tells pdfText() to skip the page.
  if (size.isEmpty()) return {};
  return size.scaled(width, height, Qt::KeepAspectRatio);
}

// Downscale only: a small picture is recognised at its own size.
QSize downscaled(QSize size) {
  if (size.width() <= kPictureSide && size.height() <= kPictureSide) return size;
  // The lower bound keeps a very thin picture from losing a side: 10000 x 2 scales to 2000 x 0 and
  // is raised to 2000 x 1.
  return size.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QImage> heifImage(const QByteArray &data) {
  // Only a definite no ends here; an uncertain answer goes on to the parser, which decides. The
  // cap of 64 bytes also keeps the length within int.
  if (heif_check_filetype(reinterpret_cast<const uint8_t *>(data.constData()), int(qMin<qsizetype>(data.size(), 64))) ==
      heif_filetype_no)
    return std::nullopt;
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  if (!context) return std::nullopt;
  // The context keeps pointing into data, which therefore has to outlive it; it does, since the
  // context is freed when this function returns.
  if (heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr).code !=
      heif_error_Ok)
    return std::nullopt;
  heif_image_handle *rawHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
  const qint64 w = heif_image_handle_get_width(handle.get());
  const qint64 h = heif_image_handle_get_height(handle.get());
  // Both sides are held as qint64 so that their product cannot overflow int before it is compared.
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
  // The inner QImage only borrows the decoder's pixels, with the decoder's own row stride. The
  // deep copy is what survives the release of the heif_image at return.
  QImage copy = QImage(pixels, width, height, stride, QImage::Format_RGB888).copy();
  if (copy.isNull()) return std::nullopt;
  const QSize target = downscaled(copy.size());
  return target == copy.size() ? copy : copy.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

tesseract::TessBaseAPI *recogniser() {
  // One recogniser per thread, because it carries its image and results from call to call. A
  // failed Init is remembered through `tried`, so that thread gets null from then on without
  // another attempt.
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

std::optional<QString> pdfText(const QByteArray &data) {
  // Declared before the document and so destroyed after it: the document reads from this buffer
  // for as long as it is open.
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
    if (text.size() > kMessageCharacters && hasMoreCharactersThan(text, kMessageCharacters)) break;
  }
  // Twenty characters or more count as a real text layer. With 19 or fewer, say a lone page
  // number, the pages are taken for scans and the recognised words are added to what was found.
  if (hasMoreCharactersThan(text.trimmed(), 19)) return text;
  for (int page = 0; page < qMin(pages, kScannedPages); ++page) {
    const QSize size = fittedWithin(document.pagePointSize(page).toSize(), kRenderWidth, kRenderHeight);
    if (size.isEmpty()) continue;
    const QImage rendered = document.render(page, size);
    if (rendered.isNull()) continue;
    // A page without recognised words adds only its line end; it does not fail the document.
    text += ocr(onWhite(rendered)).value_or(QString());
    text += QLatin1Char('\n');
  }
  return text;
}

std::optional<QString> ocr(const QImage &image) {
  if (image.isNull()) return std::nullopt;
  tesseract::TessBaseAPI *api = recogniser();
  if (!api) return std::nullopt;
  // Alpha is blended away before the conversion to grey. The row length is passed on separately
  // because QImage pads rows to four bytes: 1001 grey pixels take 1004 bytes.
  const QImage grey = (image.hasAlphaChannel() ? onWhite(image) : image).convertToFormat(QImage::Format_Grayscale8);
  api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  // Applies to the image just set, so it has to come after SetImage().
  api->SetSourceResolution(300);
  QStringList lines;
  if (api->Recognize(nullptr) == 0) {
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
      do {
        // The caller owns the returned array, hence unique_ptr<char[]>. On null, `continue` jumps
        // to the loop's condition, so the iterator still advances.
        std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!line) continue;
        const QString text = QString::fromUtf8(line.get()).trimmed();
        if (!text.isEmpty()) lines << text;
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
  }
  // Drops the picture and its results but keeps the loaded language data for the thread's next
  // call. The iterator over those results is already gone by then.
  api->Clear();
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QLatin1Char('\n'));
}

// Returns the words in a picture, not a smaller picture. Qt's image readers come first; libheif
// gets only what they cannot read.
std::optional<QString> thumbnail(const QByteArray &data) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  // Applies the orientation stored in the file, so that a photo taken sideways reaches the
  // recogniser upright.
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    // The header's claim is checked before a pixel is decoded.
    const QSize size = reader.size();
    // A reader that cannot tell the size is refused as well, since the pixel limit could not be
    // checked.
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

QString extract(const QList<Attachment> &attachments) { return extract(attachments, {&pdfText, &thumbnail}); }

}  // namespace quirn::AttachmentText
