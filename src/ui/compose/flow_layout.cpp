/*
 * Lays visible children out from left to right and breaks the lines by width, all in updatePolish.
 * Changes of spacing, width, children and their implicit size or visibility only call polish(), so
 * several of them before the next frame cost one pass. The pass ends by reporting the resulting
 * size as the implicit size.
 */
#include "ui/compose/flow_layout.h"

namespace quirn {

FlowLayout::FlowLayout(QQuickItem *parent) : QQuickItem(parent) {
  setImplicitWidth(kUnproposedWidth);
  polish();
}

void FlowLayout::setSpacing(qreal spacing) {
  if (qFuzzyCompare(spacing_, spacing)) return;
  spacing_ = spacing;
  emit spacingChanged();
  polish();
}

qreal FlowLayout::availableWidth() const { return widthValid() ? width() : kUnproposedWidth; }

void FlowLayout::updatePolish() {
  const qreal available = availableWidth();
  qreal x = 0, y = 0, lineHeight = 0;
  for (QQuickItem *child : childItems()) {
    if (!child->isVisible()) continue;
    const qreal w = child->implicitWidth() > 0 ? child->implicitWidth() : child->width();
    const qreal h = child->implicitHeight() > 0 ? child->implicitHeight() : child->height();
    // x already includes the gap: at width 100 and spacing 5, items of 60 and 40 need 65 + 40 =
    // 105, so the second one wraps.
    if (x + w > available && x > 0) {
      y += lineHeight + spacing_;
      x = 0;
      lineHeight = 0;
    }
    child->setPosition(QPointF(x, y));
    child->setSize(QSizeF(w, h));
    x += w + spacing_;
    lineHeight = std::max(lineHeight, h);
  }
  setImplicitWidth(available);
  setImplicitHeight(y + lineHeight);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &data) {
  if (change == ItemChildAddedChange && data.item) {
    const auto again = [this] { polish(); };
    connect(data.item, &QQuickItem::implicitWidthChanged, this, again);
    connect(data.item, &QQuickItem::implicitHeightChanged, this, again);
    connect(data.item, &QQuickItem::visibleChanged, this, again);
    polish();
  } else if (change == ItemChildRemovedChange) {
    if (data.item) disconnect(data.item, nullptr, this, nullptr);
    polish();
  }
  QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // Height is left out because line breaks depend on width alone.
  if (newGeometry.width() != oldGeometry.width()) polish();
}

}  // namespace quirn
