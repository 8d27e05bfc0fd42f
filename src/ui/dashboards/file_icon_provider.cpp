/*
 * Supplies file type icons to QML through image URLs and keeps each drawn image in a cache. The
 * URL builder percent-encodes a lower-cased extension, and the request handler decodes it, looks
 * in the cache, then tries the icon theme and finally paints a page itself. One mutex guards the
 * cache and the draw counter, because Qt may ask for images from more than one thread.
 */
#include "ui/dashboards/file_icon_provider.h"

#include "ui/dashboards/attachments_model.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace quirn {

FileIconProvider::FileIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString FileIconProvider::sourceFor(const QString &filename) {
  const QString extension = AttachmentsModel::extensionOf(filename).toLower();
  // The extension comes from mail: percent-encoded, it stays one path part.
  return QStringLiteral("image://fileicons/") + QString::fromLatin1(QUrl::toPercentEncoding(extension));
}

// Matches by name alone, through a made-up "file.<extension>", so no real file is opened. An
// unknown extension resolves to the default type and gets the same generic name as an empty one.
QString FileIconProvider::iconNameFor(const QString &extension) {
  if (extension.isEmpty()) return QStringLiteral("application-octet-stream");
  const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QStringLiteral("application-octet-stream");
  return type.iconName();
}

int FileIconProvider::drawn() const {
  QMutexLocker hold(&lock_);
  return drawn_;
}

QImage FileIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
  const QString extension = QUrl::fromPercentEncoding(id.toUtf8()).toLower();
  const QSize want = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(34, 34);
  // The size belongs to the key, as in "pdf@34x34", so a larger request is drawn anew and not
  // served a small image.
  const QString key = extension + QLatin1Char('@') + QString::number(want.width()) + QLatin1Char('x') +
                      QString::number(want.height());
  {
    // Held for the lookup alone and released before drawing, so a slow theme lookup does not block
    // other requests. Two threads may then draw the same key; the later insert replaces the
    // earlier image and both count as drawn.
    QMutexLocker hold(&lock_);
    if (auto it = cache_.constFind(key); it != cache_.constEnd()) {
      if (size) *size = it->size();
      return *it;
    }
  }
  const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(iconNameFor(extension));
  // Falls back in steps: the type's own icon, its broader family's, then the plain binary one.
  if (icon.isNull() && type.isValid()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-octet-stream"));
  QImage image;
  if (!icon.isNull()) image = icon.pixmap(want).toImage();
  if (image.isNull()) {
    // No icon theme (a bare session): a plain page with its extension.
    image = QImage(want, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(120, 128, 140));
    p.setBrush(QColor(246, 247, 249));
    p.drawRoundedRect(QRectF(want.width() * 0.15, 1, want.width() * 0.7, want.height() - 2), 3, 3);
    QFont f = p.font();
    // A fifth of the height in whole pixels, never below 6: a height of 60 gives 12, and one of 20
    // gives 6 where the division gives 4.
    f.setPixelSize(std::max(6, want.height() / 5));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, want.width(), want.height()), Qt::AlignCenter, extension.left(4).toUpper());
  }
  QMutexLocker hold(&lock_);
  ++drawn_;
  cache_.insert(key, image);
  if (size) *size = image.size();
  return image;
}

}  // namespace quirn
