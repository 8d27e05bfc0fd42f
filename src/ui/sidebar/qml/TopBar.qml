import QtQuick
import Quirn.Theme
import Quirn.Sidebar

// The strip along the top of the window: the search field that opens the
// command palette and the next meeting; the rest of it moves the window.
Item {
    id: root
    required property TopBarState barState
    objectName: "topBar"
    height: 46

    WindowDragArea {
        anchors.fill: parent
    }

    Rectangle {
        id: search
        objectName: "searchButton"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(560, root.width - 14 - 14 - 10 - (chip.visible ? chip.width + 10 : 0))
        height: 30
        radius: 9
        color: Theme.primaryAt(0.07)
        Row {
            x: 12
            height: parent.height
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: Theme.glyph("magnifyingglass")
                color: Theme.secondary
                font.pixelSize: Theme.font(12.5)
                font.weight: Font.Medium
            }
            Text {
                objectName: "searchPlaceholder"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.barState.placeholder
                color: Theme.secondary
                font.pixelSize: Theme.font(13)
            }
        }
        KeyCap {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            key: "Ctrl+K"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.barState.openPalette()
        }
    }

    NextMeetingChip {
        id: chip
        barState: root.barState
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
    }
}
