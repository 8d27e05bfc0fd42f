#include "ui/list/main_window.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/list/main_window_state.h"
#include "ui/sidebar/sidebar_state.h"
#include "ui/theme/theme_bridge.h"

#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The sidebar's views come with the window that shows them.
Q_IMPORT_QML_PLUGIN(QuirnSidebarPlugin)

// The sheets the window shows come from the setup views' module, a static
// plugin that every program with this window carries.
Q_IMPORT_QML_PLUGIN(QuirnSettingsViewsPlugin)

// The reader and the sheets load the assistant's views; every program that
// opens this window then has their module.
Q_IMPORT_QML_PLUGIN(QuirnAskPlugin)

// The reader pane shows the conversation's message cards; every program that
// opens this window sets up the web engine before its application object.
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnDashboardsPlugin)

namespace quirn {

MainWindow::MainWindow(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent)
    : QObject(parent), state_(std::make_unique<MainWindowState>(app, engine, prefs)),
      sidebar_(std::make_unique<SidebarState>(app, engine, prefs, AccountStore::shared())) {
  // The Quirn.* modules sit at qrc:/Quirn/.
  qml_.addImportPath(QStringLiteral("qrc:/"));
  qml_.setInitialProperties({{QStringLiteral("mainState"), QVariant::fromValue(state_.get())},
                             {QStringLiteral("sidebarState"), QVariant::fromValue(sidebar_.get())}});
}

MainWindow::~MainWindow() = default;

ThemeBridge &MainWindow::theme() { return ThemeBridge::shared(); }

bool MainWindow::open() {
  state_->reload();
  qml_.load(QUrl(QStringLiteral("qrc:/Quirn/List/Main.qml")));
  return window() != nullptr;
}

QQuickWindow *MainWindow::window() const {
  const auto roots = qml_.rootObjects();
  return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

}  // namespace quirn
