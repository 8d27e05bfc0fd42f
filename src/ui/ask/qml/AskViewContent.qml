import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Ask

// What the Ask sheet shows; lives exactly as long as one showing.
ColumnLayout {
    id: root
    readonly property AskSheetModel ask: askModel
    readonly property bool blank: askModel.question.trim().length === 0
    signal dismissRequested()
    objectName: "askViewContent"
    spacing: 14

    AskSheetModel {
        id: askModel
        onDismissRequested: root.dismissRequested()
        onFocusRequested: field.forceActiveFocus()
    }
    Component.onCompleted: field.forceActiveFocus()

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        QuirnMascot {
            objectName: "sheetMascot"
            size: 64
            mood: askModel.mood
        }
        ColumnLayout {
            spacing: 1
            Layout.maximumWidth: root.width - 64 - 24 - 80
            Text {
                textFormat: Text.PlainText
                text: "Ask Quirn"
                color: Theme.primary
                font.pixelSize: Theme.font(18)
                font.bold: true
            }
            Text {
                textFormat: Text.PlainText
                text: "Ask anything about your mail, in your own words."
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
            }
        }
        Text {
            objectName: "sheetProvider"
            // Takes the room left, so a long caption gives way first.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: askModel.providerTitle
            color: Theme.secondary
            font.pixelSize: Theme.font(11)
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: questionRow.implicitHeight + 24
        radius: 12
        color: Theme.cardFill
        RowLayout {
            id: questionRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, metrics.height), metrics.height * 4)
                contentHeight: field.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                FontMetrics { id: metrics; font: field.font }
                TextArea.flickable: TextArea {
                    id: field
                    objectName: "sheetQuestion"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    padding: 0
                    background: null
                    color: Theme.primary
                    font.pixelSize: Theme.font(14)
                    text: askModel.question
                    onTextChanged: if (askModel.question !== text) askModel.question = text
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                        askModel.submit()
                    }
                    Keys.onEnterPressed: askModel.submit()
                    Text {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        visible: field.text.length === 0
                        textFormat: Text.PlainText
                        text: "When is my flight to Delhi?  What did Sam say about the invoice?"
                        color: Theme.tertiary
                        font.pixelSize: Theme.font(14)
                        elide: Text.ElideRight
                        width: field.width
                    }
                }
            }
            QuirnToolButton {
                visible: askModel.dictationAvailable
                symbol: "mic"
                help: "Speak your question"
                onClicked: askModel.dictate()
            }
            BusyIndicator {
                objectName: "sheetSpinner"
                visible: askModel.busy
                running: askModel.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            Button {
                objectName: "sheetAsk"
                visible: !askModel.busy
                text: "Ask"
                highlighted: true
                enabled: !root.blank
                onClicked: askModel.submit()
            }
        }
    }

    TextEdit {
        objectName: "sheetError"
        visible: askModel.error.length > 0
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        text: askModel.error
        color: "orange"
        font.pixelSize: Theme.font(12)
    }

    ScrollView {
        visible: askModel.hasAnswer
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        ColumnLayout {
            width: root.width - 16
            spacing: 12
            TextEdit {
                objectName: "sheetAnswer"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: askModel.answer
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
            }
            Text {
                visible: askModel.sources.length > 0
                textFormat: Text.PlainText
                text: "From these emails"
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
                font.weight: Font.DemiBold
            }
            Repeater {
                model: askModel.sources
                delegate: AskSheetSourceRow {
                    Layout.fillWidth: true
                    onOpened: number => root.ask.openSource(number)
                }
            }
        }
    }
    Item { visible: !askModel.hasAnswer; Layout.fillHeight: true }

    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "sheetFooter"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: askModel.footer
            color: Theme.tertiary
            font.pixelSize: Theme.font(11)
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "sheetClose"
            text: "Close"
            onClicked: root.dismissRequested()
        }
    }
}
