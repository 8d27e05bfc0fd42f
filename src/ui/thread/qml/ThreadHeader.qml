import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The conversation's subject and count, its tags, and the card of an
// invitation that asks for an answer.
ColumnLayout {
    id: header
    required property ThreadHeaderModel model

    spacing: 6

    // Anchors rather than a row layout: a wrapping subject in a row layout
    // could be laid out over the count in a conversation window.
    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(subjectText.implicitHeight, countText.visible ? countText.implicitHeight : 0)
        TextEdit {
            id: subjectText
            objectName: "threadSubject"
            anchors.left: parent.left
            anchors.right: countText.visible ? countText.left : parent.right
            anchors.rightMargin: countText.visible ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: header.model.subject
            color: Theme.primary
            font.pixelSize: Theme.font(22)
            font.weight: Font.Bold
        }
        Text {
            id: countText
            objectName: "threadCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: header.model.countText.length > 0
            textFormat: Text.PlainText
            text: header.model.countText
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
        }
    }

    Flow {
        objectName: "tagRow"
        Layout.fillWidth: true
        spacing: 6
        Row {
            objectName: "accountTag"
            visible: header.model.accountName.length > 0
            spacing: 5
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: header.model.accountColor
            }
            Text {
                textFormat: Text.PlainText
                text: header.model.accountName
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
            }
        }
        Pill {
            objectName: "otherPill"
            visible: header.model.other
            text: "Other"
            tint: Qt.rgba(0.45, 0.5, 0.6, 1)
        }
        Repeater {
            model: header.model.labels
            delegate: Pill {
                id: labelPill
                required property string modelData
                text: labelPill.modelData
                tint: Theme.violet
            }
        }
        Text {
            objectName: "unsubscribeLink"
            visible: header.model.canUnsubscribe
            textFormat: Text.PlainText
            text: "Unsubscribe"
            color: Theme.accent
            font.pixelSize: Theme.font(11.5)
            MouseArea {
                anchors.fill: parent
                onClicked: header.model.unsubscribe()
            }
        }
    }

    InviteCard {
        objectName: "invitationCard"
        visible: header.model.hasInvitation
        Layout.fillWidth: true
        event: header.model.invitation
        message: header.model.invitationMessage
    }
}
