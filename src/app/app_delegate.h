#pragma once
// The application's start-up, periodic housekeeping, outside requests
// (mailto: links handed over by a second copy, notification responses) and
// the orderly quit.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace quirn {

class AccountListNotice;
class AccountStore;
class AppServices;
class MainWindow;
class NotificationResponses;
class WindowOpener;

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHousekeepingMs = 21'600'000;  // six hours
  static constexpr int kQuitFlushLimitMs = 10'000;
  static constexpr int kQuitRedrawMs = 100;

  explicit AppDelegate(QDBusConnection bus, QObject *parent = nullptr);
  ~AppDelegate() override;

  // The launch sequence: engine, status item, icons, key monitor, onboarding
  // without accounts, housekeeping, refresh on activation, the main window.
  // False when the window could not be made.
  bool launch();

  // Arguments of the command line or of a later copy: mailto: links open a
  // prefilled compose window each (never a send); with none, the main window
  // comes forward.
  void openArguments(const QStringList &arguments);

  // Commits moves held back for undo (bounded in time; what is left stays
  // journalled for the next start), then ends the event loop.
  void quit();

  MainWindow *mainWindow() const { return window_.get(); }
  // Present once launch() has made the main window.
  WindowOpener *windows() const { return opener_.get(); }
  // The main window's banner about accounts.json; present once launch() has
  // made the main window.
  AccountListNotice *accountNotice() const { return accountNotice_.get(); }
  NotificationResponses &notifications() { return *notifications_; }

  // The mailto: URLs among arguments ("--" and options skipped), in order;
  // the scheme is compared without regard to case.
  static QStringList mailtoArguments(const QStringList &arguments);

 private:
  void finishQuit();
  void housekeeping();
  void applyTypeSize();
  void showAccountListBanner(AccountStore &accounts);

  QDBusConnection bus_;
  // Outlives the window, whose banner binds to it.
  std::unique_ptr<AccountListNotice> accountNotice_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<NotificationResponses> notifications_;
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<WindowOpener> opener_;
  QTimer housekeeping_;
  bool quitting_ = false;
};

}  // namespace quirn
