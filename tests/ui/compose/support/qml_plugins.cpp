// The QML modules the tests here load are static plugins of each test program.
#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnComposePlugin)
