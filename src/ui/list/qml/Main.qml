import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List
import Quirn.Sidebar

// The main window: top bar, account strip and sidebar down the left, and the
// main pane with the list and its reader; the toast floats at the bottom.
ApplicationWindow {
    id: win
    required property MainWindowState mainState
    required property SidebarState sidebarState
    objectName: "main"
    title: "Quirn"
    width: 1320
    height: 840
    minimumWidth: 980
    minimumHeight: 600
    visible: true
    color: Theme.railColor
    palette.highlight: Theme.tint

    // A new text scale rebuilds the content so every scaled font is new.
    StateLoader {
        id: content
        anchors.fill: parent
        mainState: win.mainState
        sourceComponent: windowContent
        property real scaleKey: Theme.textScale
        onScaleKeyChanged: { sourceComponent = null; sourceComponent = windowContent }
    }

    Component {
        id: windowContent
        Item {
            id: contentRoot
            Column {
                anchors.fill: parent
                EmptyPane {
                    id: topBar
                    objectName: "topBar"
                    width: parent.width
                    height: 40
                    title: "Quirn"
                    note: ""
                    flat: true
                }
                Row {
                    width: parent.width
                    height: parent.height - topBar.height
                    EmptyPane {
                        objectName: "accountStrip"
                        width: 52
                        height: parent.height
                        title: "Accounts"
                        note: ""
                        flat: true
                        vertical: true
                    }
                    MailSidebar {
                        id: sidebar
                        sidebarState: win.sidebarState
                        height: parent.height
                    }
                    MainPane {
                        mainState: (contentRoot.parent as StateLoader).mainState
                        width: parent.width - 52 - sidebar.width
                        height: parent.height
                    }
                }
            }
        }
    }

    ToastView {
        mainState: win.mainState
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        z: 10
    }

    Sheets { }
}
