import QtQuick
import Quirn.Theme

// A row of the ordinary layout: avatar and two or three lines.
Item {
    id: root
    property var row
    required property int density   // 0 compact, 1 standard, 2 roomy
    readonly property real vpad: density === 0 ? 5 : density === 1 ? 9 : 13
    readonly property real avatarSize: density === 0 ? 26 : 34
    implicitHeight: Math.max(avatar.height, textColumn.implicitHeight) + 2 * vpad
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.row.selected ? Theme.primaryAt(0.09) : hover.hovered ? Theme.primaryAt(0.04) : "transparent"
    }
    HoverHandler { id: hover }

    Avatar {
        id: avatar
        x: 10
        y: root.vpad
        size: root.avatarSize
        name: root.row.avatarName
        email: root.row.avatarEmail
        Rectangle {
            visible: root.row.unread
            width: 9; height: 9; radius: 4.5
            x: -3; y: -1
            color: Theme.unreadColor
            border.width: 1.5
            border.color: Theme.canvasColor
        }
        Rectangle {
            visible: root.row.accountColor !== ""
            width: 9; height: 9; radius: 4.5
            x: parent.width - 9; y: parent.height - 9
            color: root.row.accountColor !== "" ? root.row.accountColor : "transparent"
            border.width: 1.5
            border.color: Theme.canvasColor
        }
    }

    Column {
        id: textColumn
        x: avatar.x + avatar.width + 10
        y: root.vpad
        width: root.width - x - 10
        spacing: 2
        Item {
            width: parent.width
            height: 18
            Text {
                id: name
                anchors.left: parent.left
                // Beside the count only when it shows; the count keeps its
                // natural width (a width bound to its implicit width loops).
                anchors.right: details.left
                anchors.rightMargin: count.shown ? count.implicitWidth + 9 : 5
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.row.correspondent
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
                font.weight: root.row.unread ? Font.DemiBold : Font.Medium
                elide: Text.ElideRight
            }
            Text {
                id: count
                anchors.right: details.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool shown: root.row.threadCount >= 2
                visible: shown
                textFormat: Text.PlainText
                text: root.row.threadCount
                color: Theme.secondary
                font.pixelSize: Theme.font(11)
                font.weight: Font.Medium
            }
            Row {
                id: details
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Text { visible: root.row.attachments; textFormat: Text.PlainText; text: Theme.glyph("paperclip"); color: Theme.secondary; font.pixelSize: Theme.font(10.5) }
                Text { visible: root.row.flagged; textFormat: Text.PlainText; text: Theme.glyph("star.fill"); color: Theme.amber; font.pixelSize: Theme.font(10.5) }
                Text {
                    visible: root.row.snoozeText !== ""
                    textFormat: Text.PlainText
                    text: Theme.glyph("clock") + " " + root.row.snoozeText
                    color: Theme.purple
                    font.pixelSize: Theme.font(11)
                }
                Text {
                    visible: root.row.snoozeText === ""
                    textFormat: Text.PlainText
                    text: root.row.dateText
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11.5)
                }
            }
        }
        Row {
            width: parent.width
            spacing: 5
            LabelChips { id: chips; chips: root.row.labelChips }
            Text {
                objectName: "rowSubject"
                width: parent.width - chips.width - 5
                textFormat: Text.PlainText
                text: root.row.subject
                color: root.row.unread ? Theme.primary : Theme.secondary
                font.pixelSize: Theme.font(13)
                font.weight: root.row.unread ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
            }
        }
        Text {
            visible: root.density !== 0 && root.row.snippet !== ""
            width: parent.width
            textFormat: Text.PlainText
            text: root.row.snippet
            color: Theme.secondary
            font.pixelSize: Theme.font(12.5)
            wrapMode: Text.Wrap
            maximumLineCount: root.density === 2 ? 2 : 1
            elide: Text.ElideRight
        }
    }
}
