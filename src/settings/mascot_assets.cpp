#include "settings/mascot_assets.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace quirn {

namespace {

const QColor kInk(0x1C, 0x1C, 0x22);

// A round figure with a face; the frame name picks the eyes and mouth.
// "center" looks ahead, "happy" smiles and squints, "left", "right" and "up"
// look that way, "half" and "closed" are the steps of a blink, "talk" has its
// mouth open.
QImage drawStandIn(const QString &frame) {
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
  p.setBrush(kInk);
  const QPen stroke(kInk, 14, Qt::SolidLine, Qt::RoundCap);
  const QRectF leftEye(184, 140, 40, 52), rightEye(288, 140, 40, 52);
  const auto closedMouth = [&] { p.drawRoundedRect(QRectF(226, 268, 60, 14), 7, 7); };
  if (frame == QLatin1String("happy")) {
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(176, 140, 56, 44), 0, 180 * 16);
    p.drawArc(QRectF(280, 140, 56, 44), 0, 180 * 16);
    p.drawArc(QRectF(206, 250, 100, 60), 200 * 16, 140 * 16);
  } else if (frame == QLatin1String("left") || frame == QLatin1String("right") || frame == QLatin1String("up")) {
    // The pupils sit in white eyes, so the look's direction reads at 30 px.
    const QPointF shift = frame == QLatin1String("left")    ? QPointF(-10, 2)
                          : frame == QLatin1String("right") ? QPointF(10, 2)
                                                            : QPointF(0, -12);
    for (const QRectF &eye : {leftEye, rightEye}) {
      p.setBrush(Qt::white);
      p.drawEllipse(eye.adjusted(-8, -8, 8, 8));
      p.setBrush(kInk);
      p.drawEllipse(QRectF(eye.center() + shift - QPointF(13, 15), QSizeF(26, 30)));
    }
    closedMouth();
  } else if (frame == QLatin1String("half")) {
    // The lower half of each eye shows below a straight lid.
    for (const QRectF &eye : {leftEye, rightEye}) {
      QPainterPath lower;
      lower.moveTo(eye.left(), eye.center().y());
      lower.arcTo(eye, 180, 180);
      lower.closeSubpath();
      p.drawPath(lower);
    }
    closedMouth();
  } else if (frame == QLatin1String("closed")) {
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(180, 150, 48, 36), 180 * 16, 180 * 16);
    p.drawArc(QRectF(284, 150, 48, 36), 180 * 16, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    closedMouth();
  } else if (frame == QLatin1String("talk")) {
    p.drawEllipse(leftEye);
    p.drawEllipse(rightEye);
    p.drawEllipse(QRectF(228, 254, 56, 48));
    p.setBrush(QColor(0xE8, 0x5A, 0x6A));
    p.drawChord(QRectF(236, 276, 40, 22), 180 * 16, 180 * 16);
  } else {
    p.drawEllipse(leftEye);
    p.drawEllipse(rightEye);
    closedMouth();
  }
  return img;
}

} // namespace

QImage mascotAsset(const QString &name) {
  static const QStringList frames{"center", "happy", "left", "right", "up", "closed", "half", "talk"};
  static const QHash<QString, QImage> assets = [] {
    QHash<QString, QImage> out;
    for (const QString &frame : frames) out.insert(QStringLiteral("Quirn-") + frame, drawStandIn(frame));
    return out;
  }();
  return assets.value(name);
}

} // namespace quirn
