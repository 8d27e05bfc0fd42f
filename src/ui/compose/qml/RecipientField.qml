import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Compose

// One recipient row: its label, a token per address and the text being
// typed, with the known addresses that match it offered under the row.
Item {
    id: field
    required property ComposeModel model
    required property string label
    // 0 To, 1 Cc, 2 Bcc
    required property int row
    readonly property string pending: row === 0 ? model.pendingTo : row === 1 ? model.pendingCc : model.pendingBcc
    property alias input: input
    property alias fieldLogic: logic
    implicitHeight: Math.max(34, flow.implicitHeight + 12)

    RecipientFieldLogic {
        id: logic
        model: field.model
        row: field.row
    }

    Text {
        id: caption
        x: 18
        y: 9
        width: 56
        textFormat: Text.PlainText
        text: field.label
        color: Theme.secondary
        font.pixelSize: Theme.font(12.5)
    }
    FlowLayout {
        id: flow
        objectName: "recipientFlow" + field.row
        x: caption.x + caption.width + 6
        y: 6
        width: field.width - x - 18
        spacing: 5
        Repeater {
            model: logic.tokens
            delegate: Rectangle {
                id: token
                required property var modelData
                required property int index
                objectName: "recipientToken"
                implicitHeight: tokenRow.implicitHeight + 6
                implicitWidth: tokenRow.implicitWidth + 16
                radius: height / 2
                color: token.modelData.valid ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
                                             : Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.18)
                Row {
                    id: tokenRow
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: token.modelData.label
                        color: token.modelData.valid ? Theme.primary : Theme.orange
                        font.pixelSize: Theme.font(12.5)
                    }
                    Text {
                        objectName: "recipientTokenRemove"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: Theme.glyph("xmark")
                        color: Theme.secondary
                        font.pixelSize: Theme.font(8)
                        font.weight: Font.Bold
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -4
                            onClicked: (token.parent.parent as RecipientField).fieldLogic.remove(token.index)
                        }
                    }
                }
                HoverHandler { id: tokenHover }
                ToolTip.visible: tokenHover.hovered
                ToolTip.text: token.modelData.email
                ToolTip.delay: 600
            }
        }
        TextField {
            id: input
            objectName: "recipientInput" + field.row
            implicitWidth: 200
            implicitHeight: 24
            padding: 0
            leftPadding: 2
            background: null
            color: Theme.primary
            font.pixelSize: Theme.font(13)
            text: field.pending
            onTextEdited: logic.textChanged(text)
            onActiveFocusChanged: logic.focusChanged(activeFocus)
            onAccepted: logic.commit()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Down || event.key === Qt.Key_Up || event.key === Qt.Key_Tab
                        || event.key === Qt.Key_Backspace)
                    event.accepted = logic.key(event.key);
            }
        }
    }

    // Over the rows below it: the field stands above its later siblings.
    z: suggestionsBox.visible ? 10 : 0
    Rectangle {
        id: suggestionsBox
        objectName: "recipientSuggestions" + field.row
        y: field.height
        x: 18
        width: 320
        height: suggestionsColumn.implicitHeight + 8
        radius: 8
        color: Theme.canvasColor
        border.color: Theme.cardStroke
        visible: input.activeFocus && logic.suggestions.length > 0
        Column {
            id: suggestionsColumn
            y: 4
            Repeater {
                model: logic.suggestions
                delegate: Rectangle {
                    id: suggestion
                    required property var modelData
                    required property int index
                    readonly property RecipientField owner: suggestion.parent.parent.parent as RecipientField
                    objectName: "recipientSuggestion"
                    width: 320
                    height: suggestionRow.implicitHeight + 10
                    color: suggestion.owner && suggestion.index === suggestion.owner.fieldLogic.highlighted
                           ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : "transparent"
                    Row {
                        id: suggestionRow
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Avatar {
                            anchors.verticalCenter: parent.verticalCenter
                            name: suggestion.modelData.name
                            email: suggestion.modelData.email
                            size: 22
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                textFormat: Text.PlainText
                                text: suggestion.modelData.label
                                color: Theme.primary
                                font.pixelSize: Theme.font(12.5)
                                font.weight: Font.Medium
                            }
                            Text {
                                visible: suggestion.modelData.name.length > 0
                                textFormat: Text.PlainText
                                text: suggestion.modelData.email
                                color: Theme.secondary
                                font.pixelSize: Theme.font(11)
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: suggestion.owner.fieldLogic.pick(suggestion.index)
                    }
                }
            }
        }
    }
}
