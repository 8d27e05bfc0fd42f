import QtQuick
import QtQuick.Controls
import Quirn.Theme

// The buttons a hovered row shows in place of its date.
Row {
    id: root
    required property bool unread
    required property bool flagged
    signal triggered(string action)
    spacing: 0

    Repeater {
        model: [
            { action: "archive", symbol: "archivebox", help: "Archive" },
            { action: "snooze", symbol: "clock", help: "Snooze\u2026" },
            { action: "read", symbol: root.unread ? "envelope.open" : "envelope.badge.fill", help: "Mark as Read / Unread" },
            { action: "star", symbol: root.flagged ? "star.fill" : "star", help: "Star" },
            { action: "trash", symbol: "trash", help: "Delete" }
        ]
        Item {
            id: button
            required property var modelData
            objectName: "hover:" + button.modelData.action
            width: 22
            height: 18
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: Theme.glyph(button.modelData.symbol)
                color: area.containsMouse ? Theme.primary : Theme.secondary
                font.pixelSize: Theme.font(11.5)
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: (button.parent as HoverActions).triggered(button.modelData.action)
            }
            ToolTip.visible: area.containsMouse
            ToolTip.delay: 600
            ToolTip.text: button.modelData.help
        }
    }
}
