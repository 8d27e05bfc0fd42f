#pragma once
// One of the mascot's frames, painted once from the engine's "mascot" image
// provider and again only when its name or size changes; QuirnMascot shows
// or hides it by opacity alone. The picture lives in the item's own texture,
// which goes with the item, so no frame outlives its window.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MascotFrame : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

 public:
  explicit MascotFrame(QQuickItem *parent = nullptr);
  QString name() const { return name_; }
  void setName(const QString &name);
  void paint(QPainter *painter) override;

 signals:
  void nameChanged();

 private:
  QString name_;
  QImage picture_;
  QString pictureName_;
};

}  // namespace quirn
