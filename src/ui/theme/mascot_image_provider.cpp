#include "ui/theme/mascot_image_provider.h"

#include "settings/mascot_assets.h"

#include <QHash>
#include <QMutex>
#include <QQmlEngine>

namespace quirn {

MascotImageProvider::MascotImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

namespace {

// Every mascot of a size shows the same eight pictures: each is scaled once
// and shared, where each frame of each mascot made would scale the large
// asset again (a turn scrolled into view made eight) and keep its own copy.
// A handful of sizes are ever asked for; a window being resized can ask for
// many, so the cache starts afresh past a bound.
QImage scaledOnce(const QString &id, const QSize &fit, const QImage &asset) {
  static QMutex lock;
  static QHash<QString, QImage> pictures;
  constexpr qsizetype kKept = 64;
  const QString key = id + QLatin1Char('@') + QString::number(fit.width()) + QLatin1Char('x') +
                      QString::number(fit.height());
  QMutexLocker locked(&lock);
  if (const auto hit = pictures.constFind(key); hit != pictures.constEnd()) return *hit;
  // Image requests may come from loader threads: scale outside the lock.
  locked.unlock();
  const QImage scaled = asset.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  locked.relock();
  if (pictures.size() >= kKept) pictures.clear();
  pictures.insert(key, scaled);
  return scaled;
}

}  // namespace

QImage MascotImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
  QImage img = mascotAsset(QStringLiteral("Quirn-") + id);
  if (!img.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
    // At most the asset's own size: a larger request gains nothing.
    const QSize fit = img.size().scaled(requestedSize.boundedTo(img.size()), Qt::KeepAspectRatio);
    if (fit != img.size()) img = scaledOnce(id, fit, img);
  }
  if (size) *size = img.size();
  return img;
}

void MascotImageProvider::registerWith(QQmlEngine *engine) {
  if (!engine->imageProvider(QStringLiteral("mascot"))) engine->addImageProvider(QStringLiteral("mascot"), new MascotImageProvider);
}

}  // namespace quirn
