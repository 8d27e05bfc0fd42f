import QtQuick
import QtQuick.Controls
import "qrc:/quirn/theme"

// The messages of the current mailbox with the header, day sections in the
// wide layout, and keyboard and mouse selection.
FocusScope {
    id: root
    focus: true

    Connections {
        target: shell
        function onFocusListRequested() { list.forceActiveFocus() }
        function onSelectionChanged() {
            if (shell.currentIndex >= 0) list.positionViewAtIndex(shell.currentIndex, ListView.Contain)
        }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: shell.greeting ? 48 : titleText.implicitHeight + countsText.implicitHeight + 28
        Column {
            visible: !shell.greeting
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.right: actions.left
            anchors.rightMargin: 6
            anchors.top: parent.top
            anchors.topMargin: 14
            spacing: 2
            Text {
                id: titleText
                objectName: "listTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: shell.title
                color: theme.primary
                font.pixelSize: theme.font(19)
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                id: countsText
                objectName: "listCounts"
                width: parent.width
                textFormat: Text.PlainText
                text: shell.counts
                color: theme.secondary
                font.pixelSize: theme.font(11.5)
                elide: Text.ElideRight
            }
        }
        Text {
            visible: shell.greeting
            objectName: "greeting"
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: shell.greetingText
            color: theme.primary
            font.pixelSize: theme.font(19)
            font.weight: Font.Bold
        }
        RefreshButton {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 14
            syncing: shell.refreshing
            onRefresh: shell.refreshMail()
        }
    }

    ListView {
        id: list
        objectName: "messageListView"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        bottomMargin: 16
        clip: true
        focus: true
        visible: count > 0
        model: shell.rows
        spacing: shell.wideRows ? 0 : 2
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar { }
        section.property: shell.wideRows ? "section" : ""
        section.delegate: Text {
            required property string section
            width: ListView.view.width
            leftPadding: 14
            topPadding: 14
            bottomPadding: 4
            textFormat: Text.PlainText
            text: section
            color: theme.secondary
            font.pixelSize: theme.font(12)
            font.weight: Font.DemiBold
        }
        delegate: Loader {
            id: rowLoader
            required property int index
            required property var model
            width: ListView.view.width
            sourceComponent: shell.wideRows ? wideRow : compactRow
            Component { id: wideRow; WideMessageRow { row: rowLoader.model } }
            Component { id: compactRow; MessageRow { row: rowLoader.model } }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                onClicked: (mouse) => {
                    list.forceActiveFocus()
                    shell.clickRow(rowLoader.index, mouse.modifiers)
                }
            }
        }
        Keys.onPressed: (event) => { event.accepted = shell.listKey(event.key) }
        Component.onCompleted: forceActiveFocus()
    }

    EmptyListView {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: list.count === 0
    }
}
