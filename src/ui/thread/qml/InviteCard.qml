import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// An invitation that asks for an answer: a calendar-sheet badge, what,
// when, where and who, and one-click answers that turn into the answer line
// once one is given (here or in the calendar). Every text is plain.
Rectangle {
    id: card
    // An Invitation and the MailMessage that carries it, from the creator.
    required property var event
    required property var message
    property InviteCardModel cardModel: InviteCardModel {
        objectName: "inviteCardModel"
        event: card.event
        message: card.message
    }

    objectName: "inviteCard"
    visible: cardModel.valid
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.cardFill

    RowLayout {
        id: row
        x: 12
        y: 12
        width: card.width - 24
        spacing: 12

        Rectangle {
            objectName: "inviteBadge"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 46
            implicitHeight: badge.implicitHeight
            radius: 8
            color: Theme.dark ? Qt.rgba(0.12, 0.12, 0.13, 1) : "white"
            border.width: 1
            border.color: Theme.cardStroke
            clip: true
            Column {
                id: badge
                width: parent.width
                spacing: 0
                Rectangle {
                    width: parent.width
                    height: month.implicitHeight + 4
                    color: Theme.accent
                    Text {
                        id: month
                        objectName: "inviteMonth"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: card.cardModel.monthText
                        color: "white"
                        font.pixelSize: Theme.font(9.5)
                        font.weight: Font.Bold
                    }
                }
                Text {
                    objectName: "inviteDay"
                    width: parent.width
                    topPadding: 3
                    bottomPadding: 3
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: card.cardModel.dayText
                    color: Theme.primary
                    font.pixelSize: Theme.font(20)
                    font.weight: Font.Bold
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "inviteTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: card.cardModel.title
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "inviteTime"
                visible: text.length > 0
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.cardModel.timeText
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
            }
            Text {
                objectName: "inviteLocation"
                visible: card.cardModel.location.length > 0
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: Theme.glyph("mappin") + " " + card.cardModel.location
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
            }
            Text {
                objectName: "inviteOrganizer"
                visible: text.length > 0
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: card.cardModel.organizerText
                color: Theme.tertiary
                font.pixelSize: Theme.font(11.5)
            }
            RowLayout {
                Layout.topMargin: 4
                spacing: 6
                Text {
                    objectName: "inviteAnswered"
                    visible: card.cardModel.answeredText.length > 0
                    textFormat: Text.PlainText
                    text: Theme.glyph("checkmark.circle.fill") + " You answered: " + card.cardModel.answeredText
                    color: Theme.green
                    font.pixelSize: Theme.font(12)
                }
                Button {
                    objectName: "inviteAccept"
                    visible: card.cardModel.answeredText.length === 0
                    text: "Accept"
                    highlighted: true
                    // The prominent answer in the accent: the styles fill a
                    // highlighted button with these, charcoal by default.
                    palette.dark: Theme.accent
                    palette.highlight: Theme.accent
                    font.pixelSize: Theme.font(12)
                    onClicked: card.cardModel.respond("ACCEPTED")
                }
                Button {
                    objectName: "inviteMaybe"
                    visible: card.cardModel.answeredText.length === 0
                    text: "Maybe"
                    font.pixelSize: Theme.font(12)
                    onClicked: card.cardModel.respond("TENTATIVE")
                }
                Button {
                    objectName: "inviteDecline"
                    visible: card.cardModel.answeredText.length === 0
                    text: "Decline"
                    font.pixelSize: Theme.font(12)
                    onClicked: card.cardModel.respond("DECLINED")
                }
            }
        }
    }
}
