#pragma once
// The tray item's popover window, made on first use over the one
// MenuBarModel and kept for the run, so an open quick reply survives closing
// it. It opens at the icon, or at the pointer when the host does not say
// where the icon is, always inside the screen. Wayland lets no client place
// its windows: there it is a small ordinary window.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace quirn {

class MenuBarModel;

class MenuBarPopover : public QObject {
  Q_OBJECT
 public:
  MenuBarPopover(QQmlEngine &qml, MenuBarModel &model, QObject *parent = nullptr);
  ~MenuBarPopover() override;

  // Shows the popover by the icon (or `pointer`), or hides it when shown.
  void toggle(const QRect &icon, const QPoint &pointer);
  bool isShown() const;
  QQuickWindow *window() const { return window_; }

  // Where a window of `size` goes: below the icon (above it near the
  // screen's bottom), else at the pointer, moved inside `screen`.
  static QPoint place(const QRect &icon, const QPoint &pointer, const QSize &size, const QRect &screen);

 private:
  bool make();

  QQmlEngine &qml_;
  MenuBarModel &model_;
  QQuickWindow *window_ = nullptr;
};

}  // namespace quirn
