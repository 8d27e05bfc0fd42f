// The QML modules the tests here load are static plugins of each test program.
#include "ui/thread/message_web_profile.h"

#include <QQmlEngineExtensionPlugin>
#include <QtWebEngineQuick>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)
Q_IMPORT_QML_PLUGIN(QuirnComposePlugin)

// The main window keeps a page of the message profile: the web engine and
// our document scheme are set up before the test main makes the application
// object, as the program's own main does.
namespace {
const bool webReady = [] {
  quirn::MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  return true;
}();
}  // namespace

// The web engine frees some of its own objects by a base type of another
// size (inside the engine's library, not ours); every other check stays on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
