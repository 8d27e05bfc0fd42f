#pragma once
// Prefs and AppState as the QML singletons of Quirn.Settings. Both classes
// can be made by default (tests make their own), and a factory on such a
// class is passed over: the engine would build a second object. These
// stand-ins hand out the shared ones instead.

#include "settings/app_state.h"
#include "settings/prefs.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace quirn {

struct PrefsForeign {
  Q_GADGET
  QML_FOREIGN(quirn::Prefs)
  QML_NAMED_ELEMENT(Prefs)
  QML_SINGLETON
 public:
  static Prefs *create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&Prefs::shared(), QQmlEngine::CppOwnership);
    return &Prefs::shared();
  }
};

struct AppStateForeign {
  Q_GADGET
  QML_FOREIGN(quirn::AppState)
  QML_NAMED_ELEMENT(AppState)
  QML_SINGLETON
 public:
  static AppState *create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&AppState::shared(), QQmlEngine::CppOwnership);
    return &AppState::shared();
  }
};

}  // namespace quirn
