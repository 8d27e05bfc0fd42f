import QtQuick
import Quirn.Theme
import Quirn.List

// The main pane: a dashboard, or the message list with its reader by layout.
Item {
    id: root
    required property MainWindowState mainState
    onWidthChanged: root.mainState.paneWidth = width
    Component.onCompleted: root.mainState.paneWidth = width

    Rectangle {
        // Rounded top-left corner only: the rounded shape is drawn larger
        // than the pane on the other sides and clipped.
        anchors.fill: parent
        anchors.rightMargin: -14
        anchors.bottomMargin: -14
        radius: 14
        color: Theme.canvasColor
        border.width: 1
        border.color: Theme.cardStroke
    }
    clip: true

    StateLoader {
        anchors.fill: parent
        anchors.margins: 1
        mainState: root.mainState
        sourceComponent: root.mainState.pane === "dashboard" ? dashboard
                       : root.mainState.pane === "conversation" ? conversation
                       : root.mainState.pane === "listAndReader" ? listAndReader : listOnly
    }

    Component {
        id: dashboard
        // The dashboards' module builds on this one, so it is loaded by
        // address rather than imported; a program without it shows the
        // placeholder.
        StateLoader {
            id: dash
            mainState: (dash.parent as StateLoader).mainState
            readonly property Component placeholder: Component {
                EmptyPane { id: fallback; objectName: "dashboard"; title: (fallback.parent as StateLoader).mainState.dashboardTitle; note: "This view is not available yet."; flat: true }
            }
            Component.onCompleted: dash.setSource("qrc:/Quirn/Dashboards/DashboardPane.qml", { mainState: dash.mainState })
            onStatusChanged: if (dash.status === Loader.Error) dash.sourceComponent = dash.placeholder
        }
    }
    Component {
        id: listOnly
        MessageList { id: list; objectName: "messageList"; mainState: (list.parent as StateLoader).mainState }
    }
    Component {
        id: conversation
        ConversationPane { id: conv; objectName: "conversation"; mainState: (conv.parent as StateLoader).mainState; showBack: true }
    }
    Component {
        id: listAndReader
        Row {
            id: split
            readonly property MainWindowState mainState: (split.parent as StateLoader).mainState
            MessageList {
                objectName: "messageList"
                mainState: split.mainState
                width: split.mainState.listWidth > 0 ? split.mainState.listWidth : parent.width - split.mainState.readerWidth - 1
                height: parent.height
                clip: true
            }
            Rectangle { width: 1; height: parent.height; color: Theme.cardStroke }
            Reader {
                objectName: "reader"
                mainState: split.mainState
                width: split.mainState.listWidth > 0 ? parent.width - split.mainState.listWidth - 1 : split.mainState.readerWidth
                height: parent.height
                clip: true
            }
        }
    }
}
