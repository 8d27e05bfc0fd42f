import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Sidebar

// One place of the sidebar: a section heading, or a row with its icon (or a
// person's avatar), title and count. Rows that take messages accept our own
// drags only; a person row offers "Unpin".
Item {
    id: root
    // The list sits in the sidebar, which holds the state.
    readonly property SidebarState sidebarState: (root.ListView.view.parent as MailSidebar).sidebarState
    required property int index
    required property bool header
    required property string rowKind
    required property string title
    required property string symbol
    required property bool hasAvatar
    required property string avatarName
    required property string avatarEmail
    required property color tint
    required property bool hasTint
    required property bool selected
    required property double count
    required property bool verbatim
    required property double indent
    required property bool droppable
    readonly property bool hovering: area.containsMouse
    readonly property bool dropHovering: drop.containsDrag
    objectName: (header ? "sidebarHeader:" : "sidebarRow:") + title
    width: ListView.view ? ListView.view.width : 212
    height: header ? headerText.implicitHeight + 20 : 32

    Text {
        id: headerText
        visible: root.header
        x: 10
        y: 16
        width: root.width - 20
        textFormat: Text.PlainText
        text: root.title
        color: Theme.tertiary
        font.pixelSize: Theme.font(11.5)
        font.weight: Font.Medium
        elide: Text.ElideRight
    }

    Rectangle {
        objectName: "rowFill"
        visible: !root.header
        x: root.indent
        width: root.width - root.indent
        height: root.height
        radius: 9
        color: root.selected ? Theme.primaryAt(0.10)
             : root.hovering || root.dropHovering ? Theme.primaryAt(0.05) : "transparent"
    }

    Row {
        id: label
        visible: !root.header
        x: root.indent + 10
        width: root.width - root.indent - 20
        height: root.height
        spacing: 10
        opacity: root.selected ? 1 : 0.85
        Item {
            width: 18
            height: parent.height
            visible: root.hasAvatar || root.symbol.length > 0
            Avatar {
                visible: root.hasAvatar
                anchors.centerIn: parent
                size: 18
                name: root.avatarName
                email: root.avatarEmail
            }
            Text {
                visible: !root.hasAvatar
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: Theme.glyph(root.symbol)
                color: root.hasTint ? root.tint
                     : root.rowKind === "label" ? Theme.violet
                     : root.selected ? Theme.primary : Theme.secondary
                font.pixelSize: Theme.font(13)
            }
        }
        Text {
            objectName: "rowTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: label.width - 28 - (badge.visible ? badge.implicitWidth + 14 : 4)
            textFormat: Text.PlainText
            text: root.title
            color: Theme.primary
            font.pixelSize: Theme.font(13.5)
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Text {
        id: badge
        objectName: "rowBadge"
        visible: !root.header && root.count >= 1
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: root.count.toFixed(0)
        color: Theme.secondary
        font.pixelSize: Theme.font(11.5)
        font.weight: Font.Medium
    }

    MouseArea {
        id: area
        enabled: !root.header
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (root.rowKind === "person") menu.popup()
                return
            }
            root.sidebarState.activate(root.index)
        }
    }

    ThemeMenu {
        id: menu
        objectName: "personMenu"
        MenuItem {
            objectName: "unpinItem"
            text: "Unpin"
            onTriggered: root.sidebarState.unpin(root.index)
        }
    }

    DropArea {
        id: drop
        objectName: "rowDrop"
        anchors.fill: parent
        enabled: root.droppable
        // Only our own drags: text from another program that happens to
        // name a message is not taken.
        keys: ["application/x-quirn-message-ids"]
        onDropped: (event) => {
            const ids = event.getDataAsString("application/x-quirn-message-ids")
            if (root.sidebarState.dropOnRow(root.index, ids)) event.accept(Qt.MoveAction)
        }
    }
}
