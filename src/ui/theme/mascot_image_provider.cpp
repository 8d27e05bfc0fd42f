#include "ui/theme/mascot_image_provider.h"

#include "settings/mascot_assets.h"

#include <QQmlEngine>

namespace quirn {

MascotImageProvider::MascotImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage MascotImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
  QImage img = mascotAsset(QStringLiteral("Quirn-") + id);
  if (!img.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
    // At most the asset's own size: a larger request gains nothing.
    const QSize fit = img.size().scaled(requestedSize.boundedTo(img.size()), Qt::KeepAspectRatio);
    img = img.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (size) *size = img.size();
  return img;
}

void MascotImageProvider::registerWith(QQmlEngine *engine) {
  if (!engine->imageProvider(QStringLiteral("mascot"))) engine->addImageProvider(QStringLiteral("mascot"), new MascotImageProvider);
}

}  // namespace quirn
