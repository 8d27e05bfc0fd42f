import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The reply area under a conversation: a one-line prompt with the AI's
// suggestions, or the small composer with its rewrite chips; the AI's and
// the sending's failures in orange under either.
ColumnLayout {
    id: root
    required property QuickReplyModel reply
    readonly property ThreadContent content: root.reply.content
    readonly property bool busy: root.content !== null && root.content.aiBusy

    spacing: 8

    Rectangle {
        id: composer
        objectName: "quickComposer"
        visible: root.reply.composerShown
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 24
        radius: 14
        color: Theme.cardFill
        border.width: 1
        border.color: editor.activeFocus ? Qt.alpha(Theme.accent, 0.45) : Theme.cardStroke

        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8

            RowLayout {
                objectName: "replyBar"
                Layout.fillWidth: true
                spacing: 6
                Avatar {
                    name: root.reply.senderName
                    email: root.reply.senderEmail
                    size: 18
                }
                Text {
                    objectName: "replyBarName"
                    textFormat: Text.PlainText
                    text: root.reply.replyTargetName
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "replyBarAddress"
                    visible: root.reply.replyAddress.length > 0
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: root.reply.replyAddress
                    color: Theme.tertiary
                    font.pixelSize: Theme.font(12)
                    elide: Text.ElideRight
                }
                Item { Layout.fillWidth: !root.reply.replyAddress.length }
                QuirnToolButton {
                    objectName: "discardQuickReply"
                    symbol: "xmark"
                    help: "Discard"
                    onClicked: root.reply.discardQuickReply()
                }
            }

            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(editor.implicitHeight, 60), 180)
                contentHeight: editor.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                TextArea.flickable: TextArea {
                    id: editor
                    objectName: "quickEditor"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    padding: 0
                    background: null
                    color: Theme.primary
                    font.pixelSize: Theme.font(13.5)
                    Component.onCompleted: root.reply.attachEditor(editor.textDocument)
                    onActiveFocusChanged: root.reply.quickFocused = editor.activeFocus
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                QuirnToolButton {
                    visible: root.reply.dictationAvailable
                    symbol: "mic"
                    help: "Dictate"
                }
                QuirnToolButton {
                    objectName: "openInFullEditor"
                    symbol: "arrow.up.left.and.arrow.down.right"
                    help: "Open in full editor"
                    onClicked: root.reply.openInFullEditor()
                }
                Text {
                    Layout.leftMargin: 4
                    textFormat: Text.PlainText
                    text: Theme.glyph("sparkles")
                    color: Theme.violet
                    font.pixelSize: Theme.font(11)
                }
                TextField {
                    id: instruction
                    objectName: "aiInstruction"
                    Layout.fillWidth: true
                    placeholderText: "Tell Quirn what to write…"
                    background: null
                    font.pixelSize: Theme.font(12)
                    text: root.reply.aiInstruction
                    onTextEdited: root.reply.aiInstruction = instruction.text
                    onAccepted: root.reply.draftFromInstruction()
                }
                BusyIndicator {
                    objectName: "quickBusy"
                    visible: root.busy
                    running: root.busy
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                Rectangle {
                    id: send
                    objectName: "quickSend"
                    readonly property bool live: root.reply.hasText
                    implicitWidth: sendLabel.implicitWidth + 24
                    implicitHeight: 28
                    radius: height / 2
                    color: send.live ? Theme.accent : Qt.alpha(Theme.secondary, 0.4)
                    ToolTip.visible: sendArea.containsMouse
                    ToolTip.text: "Send (Ctrl+Return)"
                    Row {
                        id: sendLabel
                        anchors.centerIn: parent
                        spacing: 5
                        Text {
                            textFormat: Text.PlainText
                            text: "Send"
                            color: "white"
                            font.pixelSize: Theme.font(12.5)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: Theme.glyph("arrow.up")
                            color: "white"
                            font.pixelSize: Theme.font(11)
                            font.weight: Font.Bold
                        }
                    }
                    MouseArea {
                        id: sendArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: send.live
                        onClicked: root.reply.sendQuick()
                    }
                }
            }
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.reply.composerShown && root.reply.hasText
        onActivated: root.reply.sendQuick()
    }

    Connections {
        target: root.reply
        function onStateChanged() {
            if (root.reply.quickFocused && root.reply.composerShown && !editor.activeFocus)
                editor.forceActiveFocus()
        }
    }

    Flickable {
        objectName: "rewriteChips"
        visible: root.reply.composerShown && root.reply.hasText
        Layout.fillWidth: true
        implicitHeight: rewrites.implicitHeight
        contentWidth: rewrites.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        ChipRow {
            id: rewrites
            chips: root.reply.rewriteChips
            busy: root.busy
            onPicked: value => root.reply.applyChip(value)
        }
    }

    Rectangle {
        objectName: "replyPrompt"
        visible: !root.reply.composerShown
        Layout.fillWidth: true
        implicitHeight: 40
        radius: 12
        color: Theme.cardFill
        border.width: 1
        border.color: Theme.cardStroke
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: Theme.glyph("arrowshape.turn.up.left")
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
            }
            Text {
                objectName: "replyPromptText"
                textFormat: Text.PlainText
                text: "Reply to " + root.reply.replyTargetName + "…"
                color: Theme.secondary
                font.pixelSize: Theme.font(13.5)
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.reply.openQuickReply()
        }
    }

    Flickable {
        objectName: "suggestionChips"
        visible: !root.reply.composerShown && root.reply.suggestions.length > 0
        Layout.fillWidth: true
        implicitHeight: suggested.implicitHeight
        contentWidth: suggested.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        ChipRow {
            id: suggested
            chips: root.reply.suggestionChips
            busy: root.busy
            onPicked: value => root.reply.useSuggestion(value)
        }
    }

    Text {
        objectName: "sendError"
        visible: root.reply.sendError.length > 0
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.reply.sendError
        color: Theme.orange
        font.pixelSize: Theme.font(11)
    }

    Text {
        objectName: "aiError"
        visible: root.content !== null && root.content.aiError.length > 0
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.content ? root.content.aiError : ""
        color: Theme.orange
        font.pixelSize: Theme.font(11)
    }
}
