import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// One message of a conversation: a row to expand or collapse it, and when
// expanded the banner, the attachments, the translation and the body. The
// host owns the message and its body; the card keeps only its view state.
Item {
    id: card

    required property CardMessage message
    required property CardBody body
    required property string loadError
    required property bool expanded
    required property string translated
    required property bool summarizing

    signal toggleRequested
    signal translateRequested
    signal summarizeRequested

    // View state: whether the details popover is open; held-back content
    // and "load once" are in `remote`, the measured height in the body.
    property bool showDetails: false
    // False while the list holds back the making of this card's body.
    property bool bodyAllowed: true
    readonly property alias logic: logic
    readonly property alias remote: remote
    readonly property CardExpanded bodyView: bodyLoader.item as CardExpanded

    implicitHeight: stack.implicitHeight + 28

    // Held back or allowed remote content, for the card's whole life.
    RemoteContentState {
        id: remote
        html: logic.parsedHTML
        senderEmail: logic.senderEmail
    }

    MessageCardState {
        id: logic
        message: card.message
        body: card.body
        loadError: card.loadError
        windowDark: Theme.dark
    }

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 14
        spacing: 12

        // The top row: a click anywhere but on the recipients toggles.
        Item {
            objectName: "topRow"
            Layout.fillWidth: true
            implicitHeight: row.implicitHeight

            MouseArea {
                objectName: "topRowArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.toggleRequested()
            }

            RowLayout {
                id: row
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 12

                Avatar {
                    name: logic.senderName
                    email: logic.senderEmail
                    size: 38
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            objectName: "sender"
                            Layout.maximumWidth: implicitWidth
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: logic.senderText
                            color: Theme.primary
                            font.pixelSize: Theme.font(14)
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Rectangle {
                            objectName: "senderPill"
                            visible: logic.senderPill.length > 0
                            implicitWidth: pillText.implicitWidth + 14
                            implicitHeight: pillText.implicitHeight + 4
                            Layout.maximumWidth: 260
                            radius: height / 2
                            color: Theme.primaryAt(0.06)
                            Text {
                                id: pillText
                                anchors.fill: parent
                                anchors.leftMargin: 7
                                anchors.rightMargin: 7
                                verticalAlignment: Text.AlignVCenter
                                textFormat: Text.PlainText
                                text: logic.senderPill
                                color: Theme.secondary
                                font.pixelSize: Theme.font(11.5)
                                elide: Text.ElideRight
                            }
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
                        Text {
                            objectName: "flagStar"
                            visible: logic.flagged
                            textFormat: Text.PlainText
                            text: Theme.glyph("star.fill")
                            color: Theme.amber
                            font.pixelSize: Theme.font(11)
                        }
                        Text {
                            objectName: "date"
                            textFormat: Text.PlainText
                            text: logic.dateText
                            color: Theme.secondary
                            font.pixelSize: Theme.font(12)
                        }
                    }

                    Text {
                        objectName: "snippet"
                        visible: !card.expanded && card.loadError.length === 0
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: logic.snippet
                        color: Theme.secondary
                        font.pixelSize: Theme.font(12.5)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    // A body that failed says so on the collapsed row too:
                    // otherwise the failure shows only once the card is opened.
                    Text {
                        objectName: "collapsedError"
                        visible: !card.expanded && card.loadError.length > 0
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: Theme.glyph("exclamationmark.triangle") + " " + card.loadError
                        color: Theme.orange
                        font.pixelSize: Theme.font(12.5)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    Item {
                        visible: card.expanded
                        Layout.fillWidth: true
                        implicitHeight: recipients.implicitHeight
                        Text {
                            id: recipients
                            objectName: "recipientsLine"
                            width: Math.min(implicitWidth, parent.width)
                            textFormat: Text.PlainText
                            text: logic.recipientsLine
                            color: Theme.secondary
                            font.pixelSize: Theme.font(12)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            MouseArea {
                                objectName: "recipientsButton"
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: card.showDetails = !card.showDetails
                            }
                        }
                        Popup {
                            objectName: "details"
                            y: recipients.height + 4
                            visible: card.expanded && card.showDetails
                            focus: true
                            // A press on the recipients again is theirs to toggle.
                            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                            padding: 14
                            onClosed: card.showDetails = false
                            background: Rectangle {
                                color: Theme.cardFill
                                border.color: Theme.cardStroke
                                radius: 8
                            }
                            contentItem: GridLayout {
                                columns: 2
                                columnSpacing: 10
                                rowSpacing: 4
                                // The rows exist only while the details show: every
                                // card of a conversation has them, few are opened.
                                Repeater {
                                    model: card.expanded && card.showDetails ? logic.details : null
                                    delegate: Text {
                                        required property var modelData
                                        required property int index
                                        Layout.row: index
                                        Layout.column: 0
                                        textFormat: Text.PlainText
                                        text: modelData.label
                                        color: Theme.secondary
                                        font.pixelSize: Theme.font(12)
                                    }
                                }
                                Repeater {
                                    model: card.expanded && card.showDetails ? logic.details : null
                                    delegate: TextEdit {
                                        required property var modelData
                                        required property int index
                                        objectName: "detail" + modelData.label
                                        Layout.row: index
                                        Layout.column: 1
                                        Layout.maximumWidth: 420 - 28 - 60
                                        readOnly: true
                                        selectByMouse: modelData.selectable
                                        textFormat: TextEdit.PlainText
                                        wrapMode: TextEdit.Wrap
                                        text: modelData.value
                                        color: Theme.primary
                                        font.pixelSize: Theme.font(12)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // The banner, its body and what sits between exist only while the
        // card is expanded; the remote choice above outlives them.
        Loader {
            id: bodyLoader
            active: card.expanded && card.bodyAllowed
            visible: active
            Layout.fillWidth: true
            sourceComponent: CardExpanded {}
        }
    }

    Binding { target: card.bodyView; property: "logic"; value: logic; when: card.bodyView !== null }
    Binding { target: card.bodyView; property: "remote"; value: remote; when: card.bodyView !== null }
    Binding { target: card.bodyView; property: "loadError"; value: card.loadError; when: card.bodyView !== null }
    Binding { target: card.bodyView; property: "translated"; value: card.translated; when: card.bodyView !== null }
    Binding { target: card.bodyView; property: "summarizing"; value: card.summarizing; when: card.bodyView !== null }
    Connections {
        target: card.bodyView
        function onTranslateRequested() { card.translateRequested(); }
        function onSummarizeRequested() { card.summarizeRequested(); }
    }
}
