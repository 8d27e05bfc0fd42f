#pragma once
// The mascot as a still picture: the resting frame of its mood. It paints
// only when the mood or the size changes, so a page with it idle draws no
// frames.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MascotStill : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // idle, thinking, talking, happy
  Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)

public:
  explicit MascotStill(QQuickItem *parent = nullptr);
  QString mood() const { return mood_; }
  void setMood(const QString &mood);
  void paint(QPainter *painter) override;

signals:
  void moodChanged();

private:
  QString mood_ = QStringLiteral("idle");
};

} // namespace quirn
