#include "ui/list/main_window.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/list/main_window_state.h"
#include "ui/theme/theme_bridge.h"

#include <QQmlContext>
#include <QQuickWindow>

static void initListResources() { Q_INIT_RESOURCE(quirn_list); }

namespace quirn {

void MainWindow::registerResources() {
  initListResources();
  ThemeBridge::registerResources();
}

MainWindow::MainWindow(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent)
    : QObject(parent),
      theme_(std::make_unique<ThemeBridge>()),
      state_(std::make_unique<MainWindowState>(app, engine, prefs, *theme_)) {
  registerResources();
  qml_.addImportPath(QStringLiteral("qrc:/"));
  qml_.rootContext()->setContextProperty(QStringLiteral("theme"), theme_.get());
  qml_.rootContext()->setContextProperty(QStringLiteral("shell"), state_.get());
  qml_.rootContext()->setContextProperty(QStringLiteral("appState"), &app);
}

MainWindow::~MainWindow() = default;

bool MainWindow::open() {
  state_->reload();
  qml_.load(QUrl(QStringLiteral("qrc:/quirn/list/Main.qml")));
  return window() != nullptr;
}

QQuickWindow *MainWindow::window() const {
  const auto roots = qml_.rootObjects();
  return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

}  // namespace quirn
