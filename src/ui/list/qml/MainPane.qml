import QtQuick

// The main pane: a dashboard, or the message list with its reader by layout.
Item {
    id: root
    onWidthChanged: shell.paneWidth = width
    Component.onCompleted: shell.paneWidth = width

    Rectangle {
        // Rounded top-left corner only: the rounded shape is drawn larger
        // than the pane on the other sides and clipped.
        anchors.fill: parent
        anchors.rightMargin: -14
        anchors.bottomMargin: -14
        radius: 14
        color: shell.canvasColor
        border.width: 1
        border.color: theme.cardStroke
    }
    clip: true

    Loader {
        anchors.fill: parent
        anchors.margins: 1
        sourceComponent: shell.pane === "dashboard" ? dashboard
                       : shell.pane === "conversation" ? conversation
                       : shell.pane === "listAndReader" ? listAndReader : listOnly
    }

    Component {
        id: dashboard
        EmptyPane { objectName: "dashboard"; title: shell.dashboardTitle; note: "This view is not available yet."; flat: true }
    }
    Component {
        id: listOnly
        MessageList { objectName: "messageList" }
    }
    Component {
        id: conversation
        ConversationPane { objectName: "conversation"; showBack: true }
    }
    Component {
        id: listAndReader
        Row {
            MessageList {
                objectName: "messageList"
                width: shell.listWidth > 0 ? shell.listWidth : parent.width - shell.readerWidth - 1
                height: parent.height
                clip: true
            }
            Rectangle { width: 1; height: parent.height; color: theme.cardStroke }
            Reader {
                objectName: "reader"
                width: shell.listWidth > 0 ? parent.width - shell.listWidth - 1 : shell.readerWidth
                height: parent.height
                clip: true
            }
        }
    }
}
