import QtQuick

// The top bar's background: pressing moves the window through the window
// manager, a double click maximises it or puts it back.
MouseArea {
    id: root
    objectName: "windowDragArea"
    acceptedButtons: Qt.LeftButton
    onPressed: (mouse) => {
        const win = root.Window.window
        if (win) win.startSystemMove()
    }
    onDoubleClicked: (mouse) => {
        const win = root.Window.window
        if (!win) return
        win.visibility = win.visibility === Window.Maximized ? Window.Windowed : Window.Maximized
    }
}
