#pragma once
// A line-breaking row of items at their own sizes: an item that would pass
// the right edge starts a new line (unless it is the first of its line, so an
// item wider than the row stands alone and overflows it). Gaps between items
// and between lines are both `spacing`. Without a width set the row is 400
// wide. The recipient field's tokens and text field. GUI thread.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class FlowLayout : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
  static constexpr qreal kUnproposedWidth = 400;

  explicit FlowLayout(QQuickItem *parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  // The width the row lays out in: its set width, else 400.
  qreal availableWidth() const;

signals:
  void spacingChanged();

protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData &data) override;
  void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
  qreal spacing_ = 5;
};

}  // namespace quirn
