import QtQuick
import Quirn.Theme

// One message of the chat: the user's own on the right in the accent
// gradient, anyone else's on the left beside their avatar with their short
// name above; the date and time under the bubble.
Item {
    id: row
    required property string messageID
    required property bool mine
    required property string bubbleText
    required property string senderName
    required property string senderFullName
    required property string senderEmail
    required property string dateText

    readonly property real avatarSpace: row.mine ? 0 : 26 + 8
    readonly property real maxBubble: Math.max(row.width - 60 - 8 - row.avatarSpace, 80)

    objectName: "chatRow:" + row.messageID
    implicitHeight: column.implicitHeight

    Avatar {
        visible: !row.mine
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        name: row.senderFullName
        email: row.senderEmail
        size: 26
    }

    Column {
        id: column
        spacing: 3
        x: row.mine ? row.width - width : row.avatarSpace
        width: bubble.width

        Text {
            visible: !row.mine
            textFormat: Text.PlainText
            text: row.senderName
            color: Theme.secondary
            font.pixelSize: Theme.font(10.5)
            font.weight: Font.DemiBold
        }
        Rectangle {
            id: bubble
            width: Math.min(measure.implicitWidth, row.maxBubble) + 24
            height: body.implicitHeight + 16
            radius: 16
            color: row.mine ? "transparent" : Theme.cardFill

            Rectangle {
                visible: row.mine
                anchors.fill: parent
                radius: parent.radius
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accent }
                    GradientStop { position: 1; color: Theme.accentLight }
                }
            }
            // The widest line at its natural length.
            Text {
                id: measure
                visible: false
                textFormat: Text.PlainText
                text: row.bubbleText
                font: body.font
            }
            TextEdit {
                id: body
                objectName: "chatText"
                x: 12
                y: 8
                width: bubble.width - 24
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: row.bubbleText
                color: row.mine ? "white" : Theme.primary
                font.pixelSize: Theme.font(13)
            }
        }
        Text {
            anchors.right: row.mine ? parent.right : undefined
            textFormat: Text.PlainText
            text: row.dateText
            color: Theme.tertiary
            font.pixelSize: Theme.font(10)
        }
    }
}
