/*
 * Tells panels from main windows by window type, flags and objectName. Both tests answer false for
 * null, and isMainWindow rests on isPanel, so a panel named "main" is not a main window.
 */
#include "settings/window_kinds.h"

#include <QWindow>

namespace quirn {

bool isPanel(const QWindow *window) {
  if (!window) return false;
  switch (window->type()) {
  case Qt::Tool:
  case Qt::Popup:
  case Qt::ToolTip:
  case Qt::SplashScreen: return true;
  default: break;
  }
  const Qt::WindowFlags f = window->flags();
  return f.testFlag(Qt::FramelessWindowHint) && f.testFlag(Qt::WindowStaysOnTopHint);
}

bool isMainWindow(const QWindow *window) {
  return window && window->objectName().startsWith(QLatin1String("main")) && !isPanel(window);
}

} // namespace quirn
