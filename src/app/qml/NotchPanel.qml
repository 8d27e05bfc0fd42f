import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quirn.Theme
import Quirn.App

// The new-mail alert that drops from the top centre of the screen: sender,
// subject, preview, a copied code, and quick actions or an inline reply.
// Everything from the mail is plain text.
Window {
    id: panel
    required property NotchModel model
    objectName: "notchPanel"
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: 460
    height: 230

    // The presenter fades the whole window out, then it goes.
    function fadeOut() { fade.start() }
    NumberAnimation { id: fade; target: panel; property: "opacity"; to: 0; duration: 180; onFinished: panel.close() }

    function startReply() {
        panel.model.startReply()
        // Typing must reach the field: the alert takes the focus only now.
        panel.flags = panel.flags & ~Qt.WindowDoesNotAcceptFocus
        panel.requestActivate()
        field.forceActiveFocus()
    }

    Component.onCompleted: panel.model.appeared = true

    Item {
        anchors.fill: parent
        HoverHandler { onHoveredChanged: panel.model.hover(hovered) }

        Item {
            id: card
            objectName: "notchCard"
            width: 440
            height: rows.implicitHeight + 38 + 14
            anchors.horizontalCenter: parent.horizontalCenter
            transformOrigin: Item.Top
            scale: panel.model.appeared ? 1 : 0.6
            opacity: panel.model.appeared ? 1 : 0
            y: panel.model.appeared ? 0 : -30
            Behavior on scale { NumberAnimation { duration: 380; easing.type: Easing.OutBack; easing.overshoot: 1.2 } }
            Behavior on opacity { NumberAnimation { duration: 380 } }
            Behavior on y { NumberAnimation { duration: 380; easing.type: Easing.OutBack; easing.overshoot: 1.2 } }

            // Square at the top, round at the bottom: it hangs from the edge.
            Rectangle { anchors.fill: parent; radius: 26; color: "black" }
            Rectangle { width: parent.width; height: 26; color: "black" }

            Column {
                id: rows
                x: 16
                y: 38
                width: card.width - 32
                spacing: 10

                Row {
                    spacing: 10
                    width: rows.width
                    Avatar {
                        size: 34
                        name: panel.model.senderName
                        email: panel.model.senderEmail
                    }
                    Column {
                        width: rows.width - 44
                        spacing: 2
                        Item {
                            width: parent.width
                            height: sender.implicitHeight
                            Text {
                                id: sender
                                objectName: "notchSender"
                                width: parent.width - why.implicitWidth - 8
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: panel.model.senderName
                                color: "white"
                                font.pixelSize: Theme.font(13)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                id: why
                                objectName: "notchReason"
                                anchors.right: parent.right
                                anchors.verticalCenter: sender.verticalCenter
                                visible: panel.model.reason !== ""
                                textFormat: Text.PlainText
                                text: panel.model.reason
                                color: Qt.rgba(1, 1, 1, 0.55)
                                font.pixelSize: Theme.font(10.5)
                                font.weight: Font.Medium
                            }
                        }
                        Text {
                            objectName: "notchSubject"
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: panel.model.subject
                            color: "white"
                            font.pixelSize: Theme.font(12.5)
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "notchPreview"
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: panel.model.preview
                            color: Qt.rgba(1, 1, 1, 0.6)
                            font.pixelSize: Theme.font(11.5)
                        }
                    }
                }

                Rectangle {
                    objectName: "notchCode"
                    visible: panel.model.code !== ""
                    width: rows.width
                    height: codeText.implicitHeight + 16
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        id: codeText
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: panel.model.code
                        color: "white"
                        font.family: "monospace"
                        font.pixelSize: Theme.font(22)
                        font.bold: true
                        font.letterSpacing: 3
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: Theme.glyph("checkmark.circle.fill") + " Copied"
                        color: Theme.green
                        font.pixelSize: Theme.font(11.5)
                        font.weight: Font.DemiBold
                    }
                }

                Row {
                    id: actions
                    objectName: "notchActions"
                    visible: !panel.model.replying
                    width: rows.width
                    spacing: 6
                    NotchButton { id: replyButton; title: "Reply"; symbol: "arrowshape.turn.up.left"; onActivated: panel.startReply() }
                    NotchButton { id: archiveButton; title: "Archive"; symbol: "archivebox"; onActivated: panel.model.archive() }
                    NotchButton { id: readButton; title: "Read"; symbol: "envelope.open"; onActivated: panel.model.markRead() }
                    NotchButton {
                        id: signIn
                        visible: panel.model.hasLink
                        title: "Sign in"
                        symbol: "arrow.up.forward.app"
                        onActivated: panel.model.openLink()
                    }
                    Item {
                        height: 1
                        width: Math.max(0, actions.width - replyButton.width - archiveButton.width - readButton.width
                                        - (signIn.visible ? signIn.width + actions.spacing : 0) - openButton.width
                                        - 4 * actions.spacing)
                    }
                    NotchButton { id: openButton; title: "Open"; symbol: "macwindow"; onActivated: panel.model.openMessage() }
                }

                Rectangle {
                    objectName: "notchReply"
                    visible: panel.model.replying
                    width: rows.width
                    height: Math.min(field.implicitHeight, field.font.pixelSize * 1.3 * 4 + 4) + 14
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.10)
                    TextArea {
                        id: field
                        objectName: "notchReplyField"
                        x: 10
                        width: parent.width - 20 - send.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        height: parent.height - 14
                        padding: 0
                        background: Item {}
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        color: "white"
                        placeholderText: panel.model.replyPlaceholder
                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
                        font.pixelSize: Theme.font(12.5)
                        text: panel.model.reply
                        onTextChanged: if (text !== panel.model.reply) panel.model.reply = text
                        Keys.onReturnPressed: (event) => {
                            if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                            panel.model.sendReply()
                        }
                    }
                    Text {
                        id: send
                        objectName: "notchSend"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: Theme.glyph("arrow.up.circle.fill")
                        color: "white"
                        opacity: panel.model.canSend ? 1 : 0.35
                        font.pixelSize: Theme.font(20)
                        TapHandler { enabled: panel.model.canSend; onTapped: panel.model.sendReply() }
                    }
                }

                Text {
                    objectName: "notchError"
                    visible: panel.model.error !== ""
                    width: rows.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: panel.model.error
                    color: Theme.amber
                    font.pixelSize: Theme.font(11)
                }
            }
        }
    }
}
