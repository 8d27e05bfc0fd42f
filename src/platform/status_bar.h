#pragma once
// The application's item in the desktop's tray: an envelope, with a badge
// while mail is unread, and the count in its tooltip (tray hosts show no
// title). QSystemTrayIcon speaks StatusNotifierItem over the session bus when
// a watcher with a host is there, else XEmbed. One instance for the run.

#include <QDBusServiceWatcher>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quirn {

class StatusBar : public QObject {
  Q_OBJECT
 public:
  StatusBar();
  ~StatusBar() override;
  static StatusBar &shared();

  // Shows the item when `enabled`, else removes it. Showing it twice makes
  // one item; the count received meanwhile shows at once.
  void applyPreference(bool enabled);
  // The inbox view's unread count; kept while no item exists.
  void update(int count);
  int unread() const { return unread_; }

  bool hasItem() const { return item_ != nullptr; }
  // The item exists and a tray host is there to show it: only then may the
  // program run on with no window.
  bool isShown() const;
  // Where the item sits on screen; empty when the host does not tell
  // (always with StatusNotifierItem).
  QRect geometry() const;

  // The texts and icon the item carries now.
  QString toolTip() const;
  QString iconName() const { return iconName_; }

  static QString toolTipFor(int count);
  // "envelope" or "envelope.badge".
  static QString symbolFor(int count);

 signals:
  // A click on the item.
  void toggleRequested(QPoint pointer);
  void openRequested();
  void quitRequested();
  // A tray host came or went.
  void availabilityChanged(bool shown);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void redraw();
  // A tray watcher with a host is on the session bus.
  static bool hostOnBus();

  std::unique_ptr<QSystemTrayIcon> item_;
  std::unique_ptr<QMenu> menu_;
  QDBusServiceWatcher watcher_;
  bool everMade_ = false;
  bool overBus_ = false;  // the platform chose StatusNotifierItem over XEmbed
  int unread_ = 0;
  QString iconName_;  // symbol and tone of the icon set, so it is set only on a change
  QString toolTip_;
};

}  // namespace quirn
