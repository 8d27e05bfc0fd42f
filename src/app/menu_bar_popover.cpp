/*
 * Shows and hides the tray popover's one window. toggle hides a visible window; otherwise it has
 * make load the QML on first use, asks place for a position, then shows, raises and activates the
 * window. The window is kept between toggles and deleted with this object, and it holds the model,
 * so the model and the QML engine must outlive this object.
 */
#include "app/menu_bar_popover.h"

#include "app/menu_bar_model.h"
#include "model/app_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace quirn {

MenuBarPopover::MenuBarPopover(QQmlEngine &qml, MenuBarModel &model, QObject *parent)
    : QObject(parent), qml_(qml), model_(model) {}

MenuBarPopover::~MenuBarPopover() {
  delete window_;
  // The window's scene graph goes by deferred deletion, and this runs after
  // the event loop has ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool MenuBarPopover::make() {
  if (window_) return true;
  QQmlComponent component(&qml_, QUrl(QStringLiteral("qrc:/Quirn/App/MenuBarPopover.qml")));
  QObject *obj = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model_)}});
  window_ = qobject_cast<QQuickWindow *>(obj);
  if (!window_) {
    log(QStringLiteral("quirn: the tray popover could not be made: ") + component.errorString());
    // The component may have made an object that is not a window; the failed cast leaves it in
    // obj, and deleting null does nothing. window_ stays null, so the next toggle tries again.
    delete obj;
    return false;
  }
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    window_->setFlags(Qt::Window);
  return true;
}

bool MenuBarPopover::isShown() const { return window_ && window_->isVisible(); }

void MenuBarPopover::toggle(const QRect &icon, const QPoint &pointer) {
  if (isShown()) {
    window_->hide();
    return;
  }
  if (!make()) return;
  // How long a click takes to show, for the log: to the next swapped frame.
  // The watch goes with that frame, or with the window hiding before it.
  auto *watch = new QObject(window_);
  QElapsedTimer sinceClick;
  sinceClick.start();
  connect(
      window_, &QQuickWindow::frameSwapped, watch,
      [watch, sinceClick] {
        const double ms = double(sinceClick.nsecsElapsed()) / 1e6;
        log(QStringLiteral("quirn: tray popover drawn %1 ms after the click").arg(ms, 0, 'f', 1));
        watch->deleteLater();
      },
      Qt::SingleShotConnection);
  connect(window_, &QWindow::visibleChanged, watch, [watch](bool visible) {
    if (!visible) watch->deleteLater();
  });
  QScreen *screen = QGuiApplication::screenAt(icon.isEmpty() ? pointer : icon.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) window_->setPosition(place(icon, pointer, window_->size(), screen->availableGeometry()));
  window_->show();
  window_->raise();
  // The quick reply's field takes typing at once.
  window_->requestActivate();
}

QPoint MenuBarPopover::place(const QRect &icon, const QPoint &pointer, const QSize &size, const QRect &screen) {
  QPoint at;
  if (!icon.isEmpty()) {
    at = QPoint(icon.center().x() - size.width() / 2, icon.bottom() + 1);
    // QRect's bottom is the last pixel inside, hence the + 1. On a screen from 0 to 1079, an icon
    // with bottom 1039 puts a window 400 high at 1040; 1440 is past 1080, so it goes above the
    // icon.
    if (at.y() + size.height() > screen.bottom() + 1) at.setY(icon.top() - size.height());
  } else {
    at = pointer;
    if (at.x() + size.width() > screen.right() + 1) at.setX(pointer.x() - size.width());
    if (at.y() + size.height() > screen.bottom() + 1) at.setY(pointer.y() - size.height());
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // forbids: a window 900 wide on a screen 800 wide starts at the left edge.
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
  return at;
}

}  // namespace quirn
