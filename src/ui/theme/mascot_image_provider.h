#pragma once
// The mascot's frames for QML: "image://mascot/<frame>", drawn at the size
// the Image asks for. Every engine that shows QuirnMascot registers it once.

#include <QQuickImageProvider>

class QQmlEngine;

namespace quirn {

class MascotImageProvider : public QQuickImageProvider {
 public:
  MascotImageProvider();
  QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

  static void registerWith(QQmlEngine *engine);
};

}  // namespace quirn
