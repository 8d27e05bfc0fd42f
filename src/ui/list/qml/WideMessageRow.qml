import QtQuick
import Quirn.Theme

// The one-line row of the wide layout.
Item {
    id: root
    required property bool selected
    required property bool unread
    required property bool flagged
    required property bool attachments
    required property string wideCorrespondent
    required property string subject
    required property string snippet
    required property string wideDateText
    required property string avatarName
    required property string avatarEmail
    required property var labelChips
    // A hovered row's button was clicked.
    signal hoverAction(string action)
    height: 42
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.selected ? Theme.primaryAt(0.09) : hover.hovered ? Theme.primaryAt(0.04) : "transparent"
    }
    HoverHandler { id: hover }
    Row {
        id: leading
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 7; height: 7; radius: 3.5
            color: root.unread ? Theme.unreadColor : "transparent"
        }
        Avatar { anchors.verticalCenter: parent.verticalCenter; size: 26; name: root.avatarName; email: root.avatarEmail }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(90, Math.min(170, root.width * 0.2))
            textFormat: Text.PlainText
            text: root.wideCorrespondent
            color: Theme.primary
            font.pixelSize: Theme.font(13.5)
            font.weight: root.unread ? Font.DemiBold : Font.Medium
            elide: Text.ElideRight
        }
    }
    Row {
        id: middle
        anchors.left: leading.right
        anchors.leftMargin: 10
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Item {
            id: chipBox
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(chips.width, middle.width)
            height: chips.height
            // Clipped only when the chips do not fit: a clip on every row
            // splits the list's drawing into a batch per row.
            clip: chips.width > middle.width
            LabelChips { id: chips; chips: root.labelChips }
        }
        Text {
            id: subject
            objectName: "rowSubject"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, middle.width - chipBox.width - 6))
            textFormat: Text.PlainText
            text: root.subject
            color: Theme.primary
            font.pixelSize: Theme.font(13)
            font.weight: root.unread ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, middle.width - chipBox.width - subject.width - 12)
            textFormat: Text.PlainText
            text: root.snippet
            color: Theme.tertiary
            font.pixelSize: Theme.font(13)
            elide: Text.ElideRight
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        HoverActions {
            objectName: "hoverActions"
            anchors.verticalCenter: parent.verticalCenter
            visible: hover.hovered
            unread: root.unread
            flagged: root.flagged
            onTriggered: (action) => root.hoverAction(action)
        }
        Text { visible: root.attachments && !hover.hovered; textFormat: Text.PlainText; text: Theme.glyph("paperclip"); color: Theme.secondary; font.pixelSize: Theme.font(11) }
        Text { visible: root.flagged && !hover.hovered; textFormat: Text.PlainText; text: Theme.glyph("star.fill"); color: Theme.amber; font.pixelSize: Theme.font(11) }
        Text {
            visible: !hover.hovered
            width: Math.max(64, implicitWidth)
            horizontalAlignment: Text.AlignRight
            textFormat: Text.PlainText
            text: root.wideDateText
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
            font.weight: root.unread ? Font.DemiBold : Font.Normal
        }
    }
}
