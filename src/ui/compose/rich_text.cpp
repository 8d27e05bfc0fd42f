#include "ui/compose/rich_text.h"

#include "protocols/text_utils.h"
#include "ui/compose/body_helpers.h"
#include "ui/theme/color.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>

namespace quirn {

namespace {

constexpr int kMaxImageWidth = 600;
// Qt's PNG quality 85 is zlib level 1: a camera photo compresses a little
// worse than at the default level but several times faster, and the GUI
// thread waits on it (90 and above would store it uncompressed).
constexpr int kPNGQuality = 85;

QImage imageOf(const QVariant &resource) {
  if (resource.canConvert<QImage>()) {
    QImage image = resource.value<QImage>();
    if (!image.isNull()) return image;
  }
  if (resource.canConvert<QPixmap>()) {
    const QPixmap pixmap = resource.value<QPixmap>();
    if (!pixmap.isNull()) return pixmap.toImage();
  }
  if (resource.userType() == QMetaType::QByteArray) return QImage::fromData(resource.toByteArray());
  return {};
}

// The run's characters escaped; two blanks keep their width, and a line
// break inside a paragraph stays one.
QString escapeRunText(const QString &text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
  out.replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"));
  out.replace(QChar(QChar::LineSeparator), QStringLiteral("<br>"));
  return out;
}

QString escapeLink(const QString &text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
  return out;
}

// A family name is written only when it cannot break out of the quoted CSS
// value, and never for the font everything has by default.
bool writableFamily(const QString &family, const QTextDocument &document) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9 -]+$"));
  if (family.isEmpty() || !plain.match(family).hasMatch()) return false;
  return family != QGuiApplication::font().family() && family != document.defaultFont().family() &&
         !family.startsWith(QLatin1Char('.'));
}

QString familyOf(const QTextCharFormat &format) {
  const QVariant families = format.property(QTextFormat::FontFamilies);
  if (families.isValid()) {
    const QStringList list = families.toStringList();
    if (!list.isEmpty()) return list.first();
  }
  return {};
}

double pointSizeOf(const QTextCharFormat &format, const QTextDocument &document) {
  if (format.hasProperty(QTextFormat::FontPointSize)) return format.fontPointSize();
  const QFont font = document.defaultFont();
  return font.pointSizeF() > 0 ? font.pointSizeF() : kHouseFontPointSize;
}

// One picture of the text, found on the GUI thread and encoded later.
struct PendingImage {
  QImage image;
  double width = 0;
  QByteArray png;
};

QByteArray encodePNG(const QImage &image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG", kPNGQuality)) return {};
  return png;
}

QString imageHTML(const PendingImage &pending, QList<Attachment> &inlineImages) {
  if (pending.png.isEmpty()) return {};
  const int n = int(inlineImages.size()) + 1;
  Attachment a;
  a.index = n;
  a.filename = QStringLiteral("image%1.png").arg(n);
  a.mimeType = QStringLiteral("image/png");
  a.size = pending.png.size();
  a.contentID = QStringLiteral("img%1-").arg(n) +
                QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + QStringLiteral("@quirn");
  a.inline_ = true;
  a.data = pending.png;
  inlineImages.append(a);
  return QStringLiteral("<img src=\"cid:%1\" width=\"%2\" style=\"max-width:100%\">")
      .arg(*a.contentID)
      .arg(int(std::min(pending.width, double(kMaxImageWidth))));
}

QString runHTML(const QTextDocument &document, const QString &text, const QTextCharFormat &format) {
  QString html = escapeRunText(text);
  QStringList styles;
  if (format.fontWeight() >= QFont::DemiBold) html = QStringLiteral("<b>") + html + QStringLiteral("</b>");
  if (format.fontItalic()) html = QStringLiteral("<i>") + html + QStringLiteral("</i>");
  const double size = pointSizeOf(format, document);
  // The size as written (fraction dropped) decides: 13.6 pt is 13px, 14.4 pt
  // is the house size.
  if (int(size) != int(kHouseFontPointSize)) styles << QStringLiteral("font-size:%1px").arg(int(size));
  const QString family = familyOf(format);
  if (writableFamily(family, document)) styles << QStringLiteral("font-family:'") + family + QStringLiteral("'");
  const QString href = format.isAnchor() ? format.anchorHref() : QString();
  if (format.fontUnderline() && href.isEmpty()) html = QStringLiteral("<u>") + html + QStringLiteral("</u>");
  if (format.fontStrikeOut()) html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
  if (format.hasProperty(QTextFormat::ForegroundBrush)) {
    const QBrush brush = format.foreground();
    if (brush.style() != Qt::NoBrush && !isDefaultTextColor(brush.color()))
      styles << QStringLiteral("color:") + Color::hexString(brush.color());
  }
  if (!styles.isEmpty())
    html = QStringLiteral("<span style=\"") + styles.join(QLatin1Char(';')) + QStringLiteral("\">") + html +
           QStringLiteral("</span>");
  if (format.isAnchor())
    html = QStringLiteral("<a href=\"") + escapeLink(href) + QStringLiteral("\">") + html + QStringLiteral("</a>");
  return html;
}

// A paragraph as pieces of HTML and places of pictures (indexes into the
// pending list), put together once the pictures are encoded.
struct Piece {
  QString html;
  int image = -1;
};

QList<Piece> blockPieces(const QTextDocument &document, const QTextBlock &block, QList<PendingImage> &pending) {
  QList<Piece> pieces;
  for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat format = fragment.charFormat();
    const QString text = fragment.text();
    if (format.isImageFormat()) {
      const QTextImageFormat imageFormat = format.toImageFormat();
      const QImage image = imageOf(document.resource(QTextDocument::ImageResource, QUrl(imageFormat.name())));
      if (image.isNull()) continue;
      const double width = imageFormat.width() > 0 ? imageFormat.width() : double(image.width());
      // Equal images side by side share one fragment: one tag for each.
      for (QChar c : text)
        if (c == QChar::ObjectReplacementCharacter) {
          pieces.append({QString(), int(pending.size())});
          pending.append({image, width, {}});
        }
      continue;
    }
    pieces.append({runHTML(document, text, format), -1});
  }
  return pieces;
}

// Decodes a data: URL's bytes; nothing for any other scheme.
std::optional<QByteArray> dataURLBytes(const QUrl &url) {
  if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return std::nullopt;
  const QByteArray whole = url.toEncoded(QUrl::RemoveScheme);
  const qsizetype comma = whole.indexOf(',');
  if (comma < 0) return std::nullopt;
  const QByteArray meta = whole.left(comma);
  const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
  if (meta.endsWith(";base64")) return QByteArray::fromBase64(payload);
  return payload;
}

}  // namespace

QFont houseFont() {
  QFont font = QGuiApplication::font();
  font.setPointSizeF(kHouseFontPointSize);
  return font;
}

bool isDefaultTextColor(const QColor &color) {
  if (!color.isValid()) return true;
  const QPalette palette = QGuiApplication::palette();
  if (color == palette.color(QPalette::Text) || color == palette.color(QPalette::WindowText) ||
      color == palette.color(QPalette::ButtonText))
    return true;
  const QColor rgb = color.toRgb();
  if (!rgb.isValid()) return true;
  const double r = rgb.redF(), g = rgb.greenF(), b = rgb.blueF();
  return std::abs(r - g) < 0.02 && std::abs(g - b) < 0.02 && (r < 0.15 || r > 0.85);
}

QString attributedTextToHTML(const QTextDocument &document, QList<Attachment> &inlineImages) {
  if (document.isEmpty()) return {};
  QList<QList<Piece>> paragraphs;
  QList<PendingImage> pending;
  QTextBlock block = document.begin();
  while (block.isValid()) {
    const QTextBlock next = block.next();
    // A text that ends with a line feed has an empty last block that stands
    // for no paragraph of its own.
    if (!next.isValid() && block.length() <= 1 && block != document.begin()) break;
    paragraphs.append(blockPieces(document, block, pending));
    block = next;
  }
  // Encoding dominates; the pictures are independent, so they go at once.
  if (pending.size() == 1)
    pending[0].png = encodePNG(pending[0].image);
  else if (pending.size() > 1)
    QtConcurrent::blockingMap(pending, [](PendingImage &p) { p.png = encodePNG(p.image); });
  QString html;
  for (const QList<Piece> &pieces : paragraphs) {
    QString content;
    for (const Piece &piece : pieces) content += piece.image >= 0 ? imageHTML(pending[piece.image], inlineImages) : piece.html;
    html += content.isEmpty() ? QStringLiteral("<div><br></div>")
                              : QStringLiteral("<div>") + content + QStringLiteral("</div>");
  }
  return html;
}

QVariant ImportDocument::loadResource(int type, const QUrl &name) {
  if (type != QTextDocument::ImageResource) return {};
  const std::optional<QByteArray> bytes = dataURLBytes(name);
  if (!bytes) return {};
  QImage image = QImage::fromData(*bytes);
  if (image.isNull()) return {};
  return image;
}

namespace {

struct FormatRun {
  int start;
  int length;
  QTextCharFormat format;
};

// The house style of one imported run: the application font at the run's
// size (12 pt, the reader's default, and no size become 14; pixels count as
// points), bold and italic kept, no family, default colours dropped.
QTextCharFormat normalised(const QTextCharFormat &format) {
  QTextCharFormat out = format;
  double size = kHouseFontPointSize;
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
    size = format.fontPointSize();
  else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
    size = format.intProperty(QTextFormat::FontPixelSize);
  if (size == 12.0) size = kHouseFontPointSize;
  out.clearProperty(QTextFormat::FontFamilies);
  out.clearProperty(QTextFormat::FontFamily);
  out.clearProperty(QTextFormat::FontStyleHint);
  out.clearProperty(QTextFormat::FontPixelSize);
  out.clearProperty(QTextFormat::FontSizeAdjustment);
  out.setFontPointSize(size);
  out.setFontWeight(format.fontWeight() >= QFont::DemiBold ? QFont::Bold : QFont::Normal);
  out.setFontItalic(format.fontItalic());
  if (!format.hasProperty(QTextFormat::ForegroundBrush) || format.foreground().style() == Qt::NoBrush ||
      isDefaultTextColor(format.foreground().color()))
    out.clearForeground();
  return out;
}

bool hasLoneSurrogate(const QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return true;
      ++i;
    } else if (c.isLowSurrogate()) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<QTextDocument> plainDocument(const QString &text) {
  auto document = std::make_unique<ImportDocument>();
  document->setDefaultFont(houseFont());
  QTextCursor cursor(document.get());
  QTextCharFormat format;
  format.setFontPointSize(kHouseFontPointSize);
  cursor.insertText(text, format);
  return document;
}

}  // namespace

std::unique_ptr<QTextDocument> htmlToAttributedText(const QString &html) {
  if (html.isEmpty() || hasLoneSurrogate(html)) return plainDocument(htmlToPlainText(html));
  auto document = std::make_unique<ImportDocument>();
  document->setDefaultFont(houseFont());
  document->setHtml(html);
  if (document->isEmpty()) {
    // The reader made nothing of it: show what text there is.
    const QString plain = htmlToPlainText(html);
    if (!plain.isEmpty()) return plainDocument(plain);
  }
  // Normalising is no edit the user could undo; recording it costs more
  // than the edits themselves.
  document->setUndoRedoEnabled(false);
  QList<FormatRun> runs, unloaded;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      // An image that did not load (a file, a remote address) goes: left
      // in, the editor's own document would fetch it by that name.
      if (format.isImageFormat() &&
          !document->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name())).isValid())
        unloaded.append({fragment.position(), fragment.length(), format});
      else if (QTextCharFormat house = normalised(format); house != format)
        runs.append({fragment.position(), fragment.length(), std::move(house)});
    }
  QTextCursor cursor(document.get());
  cursor.beginEditBlock();
  for (const FormatRun &run : runs) {
    cursor.setPosition(run.start);
    cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(run.format);
  }
  for (auto it = unloaded.crbegin(); it != unloaded.crend(); ++it) {
    cursor.setPosition(it->start);
    cursor.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  // Trailing line feeds: the last empty paragraphs go.
  // The block after a table cannot go, so stop when nothing did.
  while (document->blockCount() > 1 && document->lastBlock().length() <= 1) {
    const int before = document->characterCount();
    cursor.movePosition(QTextCursor::End);
    cursor.deletePreviousChar();
    if (document->characterCount() == before) break;
  }
  cursor.endEditBlock();
  document->setUndoRedoEnabled(true);
  return document;
}

void insertRichText(QTextCursor &cursor, const QTextDocument &from) {
  QTextDocument *target = cursor.document();
  if (!target) return;
  for (QTextBlock block = from.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QUrl name(format.toImageFormat().name());
      const QVariant image = from.resource(QTextDocument::ImageResource, name);
      if (image.isValid()) target->addResource(QTextDocument::ImageResource, name, image);
    }
  cursor.insertFragment(QTextDocumentFragment(&from));
}

}  // namespace quirn
