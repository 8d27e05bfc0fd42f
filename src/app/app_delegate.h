#pragma once
// The application's start-up, periodic housekeeping, outside requests
// (mailto: links handed over by a second copy, notification responses) and
// the orderly quit.

#include <QDBusConnection>
#include <QDeadlineTimer>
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
class MenuBarModel;
class MenuBarPopover;
class NotificationResponses;
class WindowOpener;
class ComposeWindows;

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHousekeepingMs = 21'600'000;  // six hours
  static constexpr int kQuitFlushLimitMs = 10'000;
  static constexpr int kUpdateCheckDelayMs = 8'000;
  // How long the quit waits for account actors to end after the flush.
  static constexpr int kQuitStopLimitMs = 15'000;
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

  // Applies the backup file and starts the program again (the settings
  // window's restore); nothing happens without a readable file.
  Q_INVOKABLE void restoreFromBackup();
  // Commits held moves, stops the accounts, runs the release set here (the
  // bus name, the data folder's lock), starts this program anew and ends
  // this copy 0.3 s later.
  void relaunch();
  void setReleaseBeforeRelaunch(std::function<void()> release) { release_ = std::move(release); }

  MainWindow *mainWindow() const { return window_.get(); }
  // Present once launch() has made the main window.
  WindowOpener *windows() const { return opener_.get(); }
  ComposeWindows *composeWindows() const { return composeWindows_.get(); }
  // The main window's banner about accounts.json; present once launch() has
  // made the main window.
  AccountListNotice *accountNotice() const { return accountNotice_.get(); }
  NotificationResponses &notifications() { return *notifications_; }
  // The tray popover; present once launch() has made the main window.
  MenuBarPopover *menuBarPopover() const { return popover_.get(); }
  MenuBarModel *menuBarModel() const { return menuBar_.get(); }

  // A modal alert over the main window (once launch() made it): plain text,
  // buttons from left to right; `answered` hears the index pressed, closing
  // the window counting as the last button.
  void showAlert(const QString &message, const QString &text, const QStringList &buttons, bool warning,
                 std::function<void(int)> answered);

  // The mailto: URLs among arguments ("--" and options skipped), in order;
  // the scheme is compared without regard to case.
  static QStringList mailtoArguments(const QStringList &arguments);

 private:
  void finishQuit();
  void housekeeping();
  void applyTypeSize();
  void showAccountListBanner(AccountStore &accounts);
  void exitWhenAccountsStopped(QDeadlineTimer limit);
  void closeSheetsThen(std::function<void()> next);
  void finishRelaunch();

  QDBusConnection bus_;
  // Outlives the window, whose banner binds to it.
  std::unique_ptr<AccountListNotice> accountNotice_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<NotificationResponses> notifications_;
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<WindowOpener> opener_;
  std::unique_ptr<MenuBarModel> menuBar_;
  std::unique_ptr<MenuBarPopover> popover_;
  std::unique_ptr<ComposeWindows> composeWindows_;
  QTimer housekeeping_;
  bool quitting_ = false;
  std::function<void()> release_;
};

}  // namespace quirn
