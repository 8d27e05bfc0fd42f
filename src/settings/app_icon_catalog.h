#pragma once

#include <QObject>
#include <QVariantList>

class QQmlEngine;

namespace quirn {

// What the app icon picker (qrc:/Quirn/Settings/AppIconPicker.qml) shows: the
// designs as {id, name} in table order, thumbnails from the image provider
// "appicons" ("image://appicons/<id>/<size>"), and the caption size.
class AppIconCatalog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList designs READ designs CONSTANT)
  Q_PROPERTY(int captionPointSize READ captionPointSize NOTIFY captionPointSizeChanged)
public:
  explicit AppIconCatalog(QObject *parent = nullptr);

  QVariantList designs() const;
  // 9.5 points times the text scale, rounded to a whole point, halves to even.
  int captionPointSize() const;
  static int captionPointSize(double textScale);

  // Adds the image provider and makes the picker's QML reachable; once per engine.
  static void registerWith(QQmlEngine *engine);

signals:
  // Emitted by whoever changes the text scale while a picker is shown.
  void captionPointSizeChanged();
};

} // namespace quirn
