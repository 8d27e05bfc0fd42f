#include "settings/mascot_assets.h"

#include <QPainter>
#include <QPainterPath>

namespace quirn {

namespace {

// A round figure with eyes; "happy" smiles and squints, "center" looks ahead.
QImage drawStandIn(bool happy) {
  const int w = 512, h = 448;
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0x7A, 0x1A));
  p.drawEllipse(QRectF(96, 64, 320, 384));
  p.setBrush(QColor(0xFF, 0xD2, 0xA8));
  p.drawEllipse(QRectF(156, 200, 200, 220));
  p.setBrush(QColor(0x1C, 0x1C, 0x22));
  if (happy) {
    QPen pen(QColor(0x1C, 0x1C, 0x22), 14, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(176, 140, 56, 44), 0, 180 * 16);
    p.drawArc(QRectF(280, 140, 56, 44), 0, 180 * 16);
    p.drawArc(QRectF(206, 250, 100, 60), 200 * 16, 140 * 16);
  } else {
    p.drawEllipse(QRectF(184, 140, 40, 52));
    p.drawEllipse(QRectF(288, 140, 40, 52));
    p.drawRoundedRect(QRectF(226, 268, 60, 14), 7, 7);
  }
  return img;
}

} // namespace

QImage mascotAsset(const QString &name) {
  if (name == QLatin1String("Quirn-happy")) {
    static const QImage img = drawStandIn(true);
    return img;
  }
  if (name == QLatin1String("Quirn-center")) {
    static const QImage img = drawStandIn(false);
    return img;
  }
  return {};
}

} // namespace quirn
