/*
 * Paints one of two still frames, chosen by mood, centred in the item; a changed mood schedules a
 * repaint.
 */
#include "ui/ask/mascot_still.h"

#include "settings/mascot_assets.h"

#include <QPainter>

namespace quirn {

MascotStill::MascotStill(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void MascotStill::setMood(const QString &mood) {
  if (mood == mood_) return;
  mood_ = mood;
  emit moodChanged();
  update();
}

void MascotStill::paint(QPainter *painter) {
  const QImage frame = mascotAsset(mood_ == QLatin1String("happy") || mood_ == QLatin1String("talking")
                                       ? QStringLiteral("Quirn-happy")
                                       : QStringLiteral("Quirn-center"));
  // Without an image nothing is drawn.
  if (frame.isNull()) return;
  // A 100x200 frame in a 300x100 item becomes 50x100, drawn from x = 125.
  const QSizeF fit = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, frame);
}

} // namespace quirn
