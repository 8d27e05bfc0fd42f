#pragma once
// The desktop's side of a tray item: python3-dbusmock plays the tray watcher
// with a host (tests/peers/status_notifier_watcher.py) on a test's own bus,
// and the item's menu (com.canonical.dbusmenu) is read and clicked as a host
// does. Calls go through a function the test gives, so a test whose item
// lives in its own process can keep its events running while it waits.

#include <QDBusMessage>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace quirn::test {

using BusCall = std::function<QDBusMessage(const QDBusMessage &)>;

class TrayWatcher {
 public:
  // Starts the watcher on the bus at `busAddress` (the session bus of the
  // environment when empty); its calls are logged in `callLog`.
  TrayWatcher(BusCall call, const QString &callLog, const QString &busAddress = {});
  ~TrayWatcher();
  void stop();
  // The items registered so far (bus names), in order.
  QStringList items() const;
  QString calls() const;

 private:
  BusCall call_;
  QString log_;
  QProcess proc_;
};

inline const QString kTrayWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

// The item's menu entries by label, and the menu's object path.
QMap<QString, int> trayMenuEntries(const BusCall &call, const QString &item, QString *path);
void clickTrayEntry(const BusCall &call, const QString &item, const QString &path, int id);

}  // namespace quirn::test
