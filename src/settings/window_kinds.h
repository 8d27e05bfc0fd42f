#pragma once

class QWindow;

namespace quirn {

// A window's identifier is its objectName: the shell names its main window
// "main" and conversation windows "thread". A panel is a tool, popup, tooltip
// or splash window, or a frameless window kept on top (the new-mail panel).
bool isPanel(const QWindow *window);
// The identifier begins with "main" and the window is not a panel.
bool isMainWindow(const QWindow *window);

} // namespace quirn
