#pragma once
// The shared contact photos as the singleton `ContactPhotos` of Quirn.Theme,
// where `Avatar` asks for them; the engine gets the image provider the
// photo addresses point at.

#include "settings/contact_photos.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace quirn {

struct ContactPhotosForeign {
  Q_GADGET
  QML_FOREIGN(quirn::ContactPhotos)
  QML_NAMED_ELEMENT(ContactPhotos)
  QML_SINGLETON
 public:
  static ContactPhotos *create(QQmlEngine *engine, QJSEngine *) {
    ContactPhotos::registerWith(engine);
    QQmlEngine::setObjectOwnership(&ContactPhotos::shared(), QQmlEngine::CppOwnership);
    return &ContactPhotos::shared();
  }
};

}  // namespace quirn
