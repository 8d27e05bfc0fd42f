import QtQuick
import Quirn.Theme

// A row of the ordinary layout: avatar and two or three lines.
Item {
    id: root
    required property int density   // 0 compact, 1 standard, 2 roomy
    required property bool selected
    required property bool unread
    required property bool flagged
    required property bool attachments
    required property int threadCount
    required property string correspondent
    required property string subject
    required property string snippet
    required property string dateText
    required property string snoozeText
    required property string avatarName
    required property string avatarEmail
    required property string accountColor   // "" when the account dot is not shown
    required property var labelChips
    // A hovered row's button was clicked.
    signal hoverAction(string action)
    readonly property real vpad: density === 0 ? 5 : density === 1 ? 9 : 13
    readonly property real avatarSize: density === 0 ? 26 : 34
    implicitHeight: Math.max(avatar.height, textColumn.implicitHeight) + 2 * vpad
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.selected ? Theme.primaryAt(0.09) : hover.hovered ? Theme.primaryAt(0.04) : "transparent"
    }
    HoverHandler { id: hover }

    Avatar {
        id: avatar
        x: 10
        y: root.vpad
        size: root.avatarSize
        name: root.avatarName
        email: root.avatarEmail
        Rectangle {
            visible: root.unread
            width: 9; height: 9; radius: 4.5
            x: -3; y: -1
            color: Theme.unreadColor
            border.width: 1.5
            border.color: Theme.canvasColor
        }
        Rectangle {
            visible: root.accountColor !== ""
            width: 9; height: 9; radius: 4.5
            x: parent.width - 9; y: parent.height - 9
            color: root.accountColor !== "" ? root.accountColor : "transparent"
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
                objectName: "rowName"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                // As wide as the name needs, up to what the count beside it
                // and the details leave; the count keeps its natural width
                // (a width bound to its own implicit width loops).
                width: Math.max(0, Math.min(implicitWidth, parent.width - (hover.hovered ? hoverRow.width : details.width) - 4
                                            - (count.shown ? count.implicitWidth + 5 : 0)))
                textFormat: Text.PlainText
                text: root.correspondent
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
                font.weight: root.unread ? Font.DemiBold : Font.Medium
                elide: Text.ElideRight
            }
            Text {
                id: count
                objectName: "rowThreadCount"
                anchors.left: name.right
                anchors.leftMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool shown: root.threadCount >= 2
                visible: shown
                textFormat: Text.PlainText
                text: root.threadCount
                color: Theme.secondary
                font.pixelSize: Theme.font(11)
                font.weight: Font.Medium
            }
            HoverActions {
                id: hoverRow
                objectName: "hoverActions"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: hover.hovered
                unread: root.unread
                flagged: root.flagged
                onTriggered: (action) => root.hoverAction(action)
            }
            Row {
                id: details
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !hover.hovered
                spacing: 5
                Text { visible: root.attachments; textFormat: Text.PlainText; text: Theme.glyph("paperclip"); color: Theme.secondary; font.pixelSize: Theme.font(10.5) }
                Text { visible: root.flagged; textFormat: Text.PlainText; text: Theme.glyph("star.fill"); color: Theme.amber; font.pixelSize: Theme.font(10.5) }
                Text {
                    visible: root.snoozeText !== ""
                    textFormat: Text.PlainText
                    text: Theme.glyph("clock") + " " + root.snoozeText
                    color: Theme.purple
                    font.pixelSize: Theme.font(11)
                }
                Text {
                    visible: root.snoozeText === ""
                    textFormat: Text.PlainText
                    text: root.dateText
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11.5)
                }
            }
        }
        Row {
            width: parent.width
            spacing: 5
            LabelChips { id: chips; chips: root.labelChips }
            Text {
                objectName: "rowSubject"
                width: parent.width - chips.width - 5
                textFormat: Text.PlainText
                text: root.subject
                color: root.unread ? Theme.primary : Theme.secondary
                font.pixelSize: Theme.font(13)
                font.weight: root.unread ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
            }
        }
        Text {
            visible: root.density !== 0 && root.snippet !== ""
            width: parent.width
            textFormat: Text.PlainText
            text: root.snippet
            color: Theme.secondary
            font.pixelSize: Theme.font(12.5)
            wrapMode: Text.Wrap
            maximumLineCount: root.density === 2 ? 2 : 1
            elide: Text.ElideRight
        }
    }
}
