import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The reader while several messages are selected: a pile of blank cards, the
// count, and the actions on the whole selection.
Item {
    id: root
    required property MainWindowState mainState
    objectName: "multiSelect"
    MultiSelectModel { id: panel; mainState: root.mainState }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Item {
            objectName: "cardFan"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 130 + 12
            Repeater {
                model: panel.cards
                Rectangle {
                    id: card
                    required property var modelData
                    objectName: "fanCard"
                    x: 0
                    y: 12 - card.modelData.lift
                    width: 220
                    height: 130
                    radius: 12
                    rotation: card.modelData.rotation
                    antialiasing: true
                    color: Theme.cardFill
                    border.width: 1
                    border.color: Theme.cardStroke
                }
            }
        }
        Text {
            objectName: "selectionCount"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: panel.countText
            color: Theme.primary
            font.pixelSize: Theme.font(16)
            font.weight: Font.DemiBold
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            TextButton { objectName: "multiArchive"; text: "Archive"; onClicked: panel.archive() }
            TextButton { objectName: "multiDelete"; text: "Delete"; onClicked: panel.trash() }
            TextButton { objectName: "multiMarkRead"; text: "Mark Read"; onClicked: panel.markRead() }
            TextButton { objectName: "multiMarkUnread"; text: "Mark Unread"; onClicked: panel.markUnread() }
            TextButton { objectName: "multiSnooze"; text: "Snooze\u2026"; onClicked: panel.snooze() }
            TextButton { objectName: "multiMove"; text: "Move\u2026"; onClicked: panel.move() }
        }
    }
}
