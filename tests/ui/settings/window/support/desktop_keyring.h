#pragma once
// What the window tests here share: an unlocked gnome-keyring on a session
// bus of the test's own, the desktop's own client reading it back, and the
// lookups of the real window's items by object name.

#include "peers/private_bus.h"

#include <QProcess>
#include <QString>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace quirn::test {

// Makes the bus the process's session bus (call it before anything asks for
// one), starts an unlocked keyring on it and points the application's
// keychain at the Secret Service.
class DesktopKeyring {
 public:
  DesktopKeyring();
  ~DesktopKeyring();
  bool ok() const { return ok_; }
  PrivateBus &bus() { return bus_; }

 private:
  PrivateBus bus_;
  QProcess daemon_;
  bool ok_ = false;
};

// What secret-tool finds under the item name; nullopt when there is none.
std::optional<QString> keyringLookup(const QString &item);

// The first visible item of that object name under root.
QQuickItem *findVisible(QQuickItem *root, const QString &name);
// The first visible item of that name in the window, or in its overlay,
// where popups and dialogs live.
QQuickItem *findInWindow(QQuickWindow *window, const QString &name);
// A visible top-level window of that object name.
QQuickWindow *visibleWindow(const QString &name);
// Scrolls the view that holds the item, if any, until the item is in it, as
// a user scrolls to a control before clicking it.
void scrollIntoView(QQuickItem *item);

}  // namespace quirn::test
