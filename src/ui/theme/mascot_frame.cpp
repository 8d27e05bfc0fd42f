/*
 * Paints a named frame centred in the item, keeping its proportions. The picture is fetched from
 * the provider inside paint and kept, so changes of name or size just ask for a repaint.
 */
#include "ui/theme/mascot_frame.h"

#include "ui/theme/mascot_image_provider.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>

namespace quirn {

MascotFrame::MascotFrame(QQuickItem *parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void MascotFrame::setName(const QString &name) {
  if (name == name_) return;
  name_ = name;
  emit nameChanged();
  update();
}

void MascotFrame::paint(QPainter *painter) {
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
  if (pixels.isEmpty()) return;
  // Both sides must fall short before a new picture is fetched, because a picture that keeps its
  // proportions often fills one side alone. A 60x60 picture serves a 200x60 item, as its height
  // already fits; at 200x80 it is fetched again.
  if (pictureName_ != name_ || picture_.isNull() ||
      (picture_.width() < pixels.width() && picture_.height() < pixels.height())) {
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) return;
    // A view made by a test or a tool on an engine of its own gets the same
    // provider the program registers.
    MascotImageProvider::registerWith(engine);
    auto *provider = static_cast<QQuickImageProvider *>(engine->imageProvider(QStringLiteral("mascot")));
    QSize size;
    picture_ = provider->requestImage(name_, &size, pixels);
    pictureName_ = name_;
  }
  if (picture_.isNull()) return;
  // The fit is in item units while the picture is in device pixels, so a kept, larger picture is
  // scaled down here.
  const QSizeF fit = QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, picture_);
}

}  // namespace quirn
