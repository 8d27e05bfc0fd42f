// The QML modules the tests here load are static plugins of each test program.
// The controls draw in the program's style. The window's quote is a web view: its scheme and engine are set up before
// the test main makes the application object, as the program's main does.
#include "ui/thread/message_web_profile.h"

#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtWebEngineQuick>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnComposePlugin)
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)

// The web engine frees some of its own objects by a base type of another
// size (inside the engine's library, not ours); every other check stays on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

const bool webReady = [] {
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  quirn::MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  return true;
}();

}  // namespace
