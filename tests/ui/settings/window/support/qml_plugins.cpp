// The QML modules the tests here load are static plugins of each test program.
#include "support/web_engine.h"

#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)
