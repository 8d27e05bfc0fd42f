#include "platform/status_bar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

static void initStatusBarIcons() { Q_INIT_RESOURCE(status_bar_icons); }

namespace quirn {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Light icons on a dark desktop, dark ones on a light desktop.
QString tone() {
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? QStringLiteral("light")
                                                                              : QStringLiteral("dark");
}

}  // namespace

StatusBar::StatusBar() {
  initStatusBarIcons();
  watcher_.setConnection(QDBusConnection::sessionBus());
  watcher_.setWatchMode(QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
  watcher_.addWatchedService(kWatcher);
  // A host that comes or goes changes what closing the window means.
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    if (item_) {
      // The item registers with a watcher that was not there at its start
      // only when made again.
      item_.reset();
      iconName_.clear();
      toolTip_.clear();
      applyPreference(true);
    }
    emit availabilityChanged(isShown());
  });
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { emit availabilityChanged(isShown()); });
  // The icon's tone follows the desktop's palette.
  if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) redraw();
  return QObject::eventFilter(watched, event);
}

StatusBar::~StatusBar() = default;

StatusBar &StatusBar::shared() {
  static StatusBar *instance = new StatusBar;  // lives for the run
  return *instance;
}

QString StatusBar::toolTipFor(int count) {
  return count < 1 ? QStringLiteral("Quirn") : QStringLiteral("Quirn ") + QString::number(count);
}

QString StatusBar::symbolFor(int count) {
  return count < 1 ? QStringLiteral("envelope") : QStringLiteral("envelope.badge");
}

void StatusBar::applyPreference(bool enabled) {
  if (!enabled) {
    item_.reset();
    iconName_.clear();
    toolTip_.clear();
    return;
  }
  if (item_) return;
  // The item's menu is a widget: a program without QApplication has no item.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
  if (!menu_) {
    // Some hosts only open the menu, and nothing else can quit a program
    // that has no window.
    menu_ = std::make_unique<QMenu>();
    connect(menu_->addAction(QStringLiteral("Open Quirn")), &QAction::triggered, this, &StatusBar::openRequested);
    connect(menu_->addAction(QStringLiteral("Quit Quirn")), &QAction::triggered, this, &StatusBar::quitRequested);
  }
  if (!everMade_) {
    everMade_ = true;
    overBus_ = hostOnBus();
  }
  item_ = std::make_unique<QSystemTrayIcon>();
  item_->setContextMenu(menu_.get());
  connect(item_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
      emit toggleRequested(QCursor::pos());
  });
  redraw();
  item_->show();
}

void StatusBar::update(int count) {
  unread_ = count;
  redraw();
}

void StatusBar::redraw() {
  if (!item_) return;
  const QString name = symbolFor(unread_) + u'-' + tone();
  if (name != iconName_) {
    iconName_ = name;
    item_->setIcon(QIcon(QStringLiteral(":/quirn/status_bar/icons/") + name + QStringLiteral(".svg")));
  }
  const QString tip = toolTipFor(unread_);
  if (tip != toolTip_) {
    toolTip_ = tip;
    item_->setToolTip(tip);
  }
}

bool StatusBar::isShown() const {
  if (!item_) return false;
  // The platform judges the bus once, at the first item: later it is asked
  // here, as the watcher may have gone since.
  if (overBus_) return hostOnBus();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool StatusBar::hostOnBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher)) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage &&
         reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

QRect StatusBar::geometry() const { return item_ ? item_->geometry() : QRect(); }

QString StatusBar::toolTip() const { return toolTip_; }

}  // namespace quirn
