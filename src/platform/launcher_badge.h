#pragma once
// The unread count on the application's launcher icon. Docks and panels on
// Linux follow the LauncherEntry signal on the session bus: one Update signal
// names the desktop entry and carries "count" and "count-visible".

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace quirn {

class LauncherBadge {
 public:
  // The desktop entry the count belongs to, as an application:// URI.
  static constexpr const char *kAppURI = "application://quirn.desktop";
  static constexpr const char *kObjectPath = "/com/quirn/LauncherEntry";
  static constexpr const char *kInterface = "com.canonical.Unity.LauncherEntry";

  explicit LauncherBadge(QDBusConnection bus = QDBusConnection::sessionBus());

  // Shows `count` when given and above 0, otherwise hides the badge. A repeat
  // of the shown state sends nothing.
  void show(std::optional<int> count);

  // The state last sent; nullopt when hidden.
  std::optional<int> shown() const { return shown_; }

 private:
  QDBusConnection bus_;
  std::optional<int> shown_;
  bool sentOnce_ = false;
};

}  // namespace quirn
