import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.App

// One unread message of the tray popover: sender, date, subject and snippet
// (plain text), its Reply, Archive and Read links, and the quick-reply field
// while it is the one being answered.
Column {
    id: entry
    required property string messageID
    required property string sender
    required property string senderAddress
    required property string dateLabel
    required property string subject
    required property string snippet
    required property string replyPlaceholder
    required property MenuBarModel menu
    readonly property bool replying: entry.menu.replyingTo === entry.messageID
    objectName: "entry-" + entry.messageID
    spacing: 0

    HoverRow {
        width: entry.width
        implicitHeight: entryRow.implicitHeight + 12
        action: () => entry.menu.openMessage(entry.messageID)
        RowLayout {
            id: entryRow
            width: parent.width
            spacing: 9
            Avatar {
                Layout.alignment: Qt.AlignTop
                name: entry.sender
                email: entry.senderAddress
                size: 28
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 1
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "sender"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: entry.sender
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.primary
                        font.pixelSize: Theme.font(12.5)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: entry.dateLabel
                        color: Theme.secondary
                        font.pixelSize: Theme.font(10.5)
                    }
                }
                Text {
                    objectName: "subject"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: entry.subject
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.primary
                    font.pixelSize: Theme.font(12)
                }
                Text {
                    objectName: "snippet"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: entry.snippet
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11)
                }
            }
        }
    }

    Row {
        // Beside the avatar, under the texts; outside the hover row
        // so its clicks do not open the message.
        x: 45
        topPadding: 3
        bottomPadding: 6
        spacing: 10
        Text {
            objectName: "linkReply"
            textFormat: Text.PlainText
            text: "Reply"
            color: Theme.tint
            font.pixelSize: Theme.font(11)
            MouseArea {
                anchors.fill: parent
                onClicked: entry.menu.startReply(entry.messageID)
            }
        }
        Text {
            objectName: "linkArchive"
            textFormat: Text.PlainText
            text: "Archive"
            color: Theme.tint
            font.pixelSize: Theme.font(11)
            MouseArea {
                anchors.fill: parent
                onClicked: entry.menu.archive(entry.messageID)
            }
        }
        Text {
            objectName: "linkRead"
            textFormat: Text.PlainText
            text: "Read"
            color: Theme.tint
            font.pixelSize: Theme.font(11)
            MouseArea {
                anchors.fill: parent
                onClicked: entry.menu.markRead(entry.messageID)
            }
        }
    }

    Column {
        objectName: "quickReply"
        visible: entry.replying
        x: 8
        width: entry.width - 16
        bottomPadding: 6
        spacing: 4
        RowLayout {
            width: parent.width
            spacing: 6
            TextArea {
                id: field
                objectName: "replyField"
                Layout.fillWidth: true
                Layout.maximumHeight: field.font.pixelSize * 7
                placeholderText: entry.replyPlaceholder
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: entry.replying ? entry.menu.reply : ""
                onTextChanged: if (entry.replying) entry.menu.reply = field.text
                Keys.onReturnPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    entry.menu.sendReply()
                }
                background: Rectangle {
                    radius: 6
                    color: Theme.cardFill
                    border.color: Theme.cardStroke
                }
            }
            Button {
                objectName: "sendButton"
                text: "Send"
                flat: true
                enabled: entry.menu.canSend
                onClicked: entry.menu.sendReply()
            }
        }
        Text {
            objectName: "replyFailure"
            visible: entry.menu.replyFailure.length > 0
            width: parent.width
            textFormat: Text.PlainText
            text: entry.menu.replyFailure
            wrapMode: Text.Wrap
            color: "#E5484D"
            font.pixelSize: Theme.font(11)
        }
    }
}
