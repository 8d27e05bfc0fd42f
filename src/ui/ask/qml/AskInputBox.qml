import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Ask

// The question field of the Ask page with the provider's caption and the
// send button (a spinner while busy).
Rectangle {
    id: box
    required property AskHomeModel chat
    readonly property bool blank: box.chat.input.trim().length === 0
    function focusField() { field.forceActiveFocus() }
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: Theme.cardFill
    border.width: 1
    border.color: field.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.4) : Theme.cardStroke

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        Flickable {
            id: scroller
            Layout.fillWidth: true
            readonly property real lineHeight: fontInfo.height
            Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, lineHeight), lineHeight * 5)
            contentHeight: field.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            FontMetrics { id: fontInfo; font: field.font }
            TextArea.flickable: TextArea {
                id: field
                objectName: "askInput"
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                padding: 0
                background: null
                color: Theme.primary
                font.pixelSize: Theme.font(14)
                text: box.chat.input
                onTextChanged: if (box.chat.input !== text) box.chat.input = text
                Keys.onReturnPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                    box.chat.submit()
                }
                Keys.onEnterPressed: box.chat.submit()
                Text {
                    anchors.left: parent.left
                    anchors.top: parent.top
                    visible: field.text.length === 0
                    textFormat: Text.PlainText
                    text: "How can I help with your mail?"
                    color: Theme.tertiary
                    font.pixelSize: Theme.font(14)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "askCaption"
                textFormat: Text.PlainText
                text: box.chat.caption
                color: Theme.tertiary
                font.pixelSize: Theme.font(11)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            QuirnToolButton {
                visible: box.chat.dictationAvailable
                symbol: "mic"
                help: "Speak your question"
                onClicked: box.chat.dictate()
            }
            BusyIndicator {
                objectName: "askSpinner"
                visible: box.chat.busy
                running: box.chat.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            Rectangle {
                objectName: "askSend"
                visible: !box.chat.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 14
                color: box.blank ? Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.35) : Theme.accent
                readonly property bool enabledToSend: !box.blank
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: Theme.glyph("arrow.up")
                    color: "white"
                    font.pixelSize: Theme.font(12)
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !box.blank
                    onClicked: box.chat.submit()
                }
            }
        }
    }
}
