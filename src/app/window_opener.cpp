/*
 * Puts three callbacks into AppState when the main window becomes visible and takes them out on
 * destruction. Each callback ends in an open method that reuses a window still alive or has
 * create() make one from QML, then brings it forward. Windows delete themselves once hidden, and
 * the QPointers that track them turn null by themselves, which is what tells the next request to
 * make a new one.
 */
#include "app/window_opener.h"

#include "app/thread_window_state.h"
#include "model/app_folder.h"
#include "settings/app_icon_catalog.h"
#include "settings/app_state.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>


namespace quirn {

namespace {

void bringForward(QQuickWindow *w) {
  w->show();
  w->raise();
  w->requestActivate();
}

}  // namespace

WindowOpener::WindowOpener(QQmlEngine &qml, QQmlContext *context, QQuickWindow *mainWindow, AppState &app,
                           MailEngine &engine, QObject *parent)
    : QObject(parent), qml_(qml), context_(context), main_(mainWindow), app_(app), engine_(engine) {
  if (!main_) return;
  connect(main_, &QWindow::visibleChanged, this, [this](bool visible) {
    if (visible) bind();
  });
  // visibleChanged reports only changes, so a window already on screen by now would not trigger
  // the first bind().
  if (main_->isVisible()) bind();
}

WindowOpener::~WindowOpener() {
  if (app_.openMainWindow()) app_.setOpenMainWindow({});
  if (app_.openSettings()) app_.setOpenSettings({});
  if (app_.openThreadWindow()) app_.setOpenThreadWindow({});
}

void WindowOpener::bind() {
  // The callbacks are stored in AppState, so they hold a guarded pointer and do nothing if this
  // object is gone.
  QPointer<WindowOpener> self(this);
  app_.setOpenMainWindow([self] {
    if (self) self->openMainWindow();
  });
  app_.setOpenSettings([self] {
    if (self) self->openSettings();
  });
  app_.setOpenThreadWindow([self](const QString &threadID) {
    if (self) self->openThreadWindow(threadID);
  });
}

QQuickWindow *WindowOpener::create(const QString &url, const QVariantMap &properties) {
  QQmlComponent component(&qml_, QUrl(url));
  // Qt dereferences a component that failed to load when it is given
  // initial properties.
  QObject *object = component.isReady() ? component.createWithInitialProperties(properties, context_) : nullptr;
  auto *window = qobject_cast<QQuickWindow *>(object);
  if (!window) {
    log(QStringLiteral("quirn: window %1 could not be made: %2").arg(url, component.errorString()));
    // A QML file whose root is not a window still yields an object, which nobody else owns;
    // deleting null is harmless.
    delete object;
    return nullptr;
  }
  // The cast picks QObject's setParent, which sets ownership only; QWindow's own overload would
  // embed the window in another one.
  static_cast<QObject *>(window)->setParent(this);
  // A closed window is gone, as the platform's windows are: opening it
  // again makes a new one with fresh state.
  connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
    // Deferred because the window is still emitting this signal.
    if (!visible) window->deleteLater();
  });
  return window;
}

void WindowOpener::openMainWindow() {
  if (main_) bringForward(main_);
}

void WindowOpener::openSettings() {
  // The launcher icon designs of the Appearance tab come from this provider.
  AppIconCatalog::registerWith(&qml_);
  if (!settings_) settings_ = create(QStringLiteral("qrc:/Quirn/App/SettingsWindow.qml"), {});
  if (settings_) bringForward(settings_);
}

void WindowOpener::openThreadWindow(const QString &threadID) {
  // For an unknown id this inserts a null entry, which the failure path below has to remove again.
  QPointer<QQuickWindow> &slot = threads_[threadID];
  if (!slot) {
    auto *state = new ThreadWindowState(engine_, app_, threadID);
    slot = create(QStringLiteral("qrc:/Quirn/App/ThreadWindow.qml"),
                  {{QStringLiteral("conversation"), QVariant::fromValue<QObject *>(state)}});
    if (!slot) {
      // The state has no parent until a window exists to own it, so it is freed by hand here.
      delete state;
      threads_.remove(threadID);
      return;
    }
    state->setParent(slot);
  }
  bringForward(slot);
}

QQuickWindow *WindowOpener::threadWindow(const QString &threadID) const { return threads_.value(threadID); }

int WindowOpener::threadWindowCount() const {
  int n = 0;
  // Entries of closed windows stay in the hash with a null pointer and are not counted.
  for (const QPointer<QQuickWindow> &w : threads_)
    if (w) ++n;
  return n;
}

}  // namespace quirn
