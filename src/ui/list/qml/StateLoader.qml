import QtQuick
import Quirn.List
import Quirn.Sidebar

// A loader that hands the window state to what it loads: the loaded item is
// its child and reads `(item.parent as StateLoader).mainState`.
Loader {
    property MainWindowState mainState
    property SidebarState sidebarState
}
