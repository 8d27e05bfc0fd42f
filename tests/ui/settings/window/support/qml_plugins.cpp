// The QML modules the tests here load are static plugins of each test program.
#include "support/web_engine.h"

#include <QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)

// The web engine frees some of its own objects by a base type of another
// size (inside the engine's library, not ours); every other check stays on.
// Weak, so a test of this folder that needs more options gives its own.
extern "C" __attribute__((weak)) const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
