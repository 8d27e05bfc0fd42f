#pragma once
// The mascot's frames for QML: "image://mascot/<frame>", drawn at the size
// asked for. The program registers it on its windows' engine; a MascotFrame
// on an engine without it registers it there.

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
