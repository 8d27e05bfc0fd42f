import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Ask

// One question and its outcome: the answer with its sources, the error, or
// the mascot searching.
Item {
    id: turn
    required property int index
    required property string turnID
    required property string question
    required property string answer
    required property string error
    required property string outcome
    required property var sources
    required property bool last
    property AskHomeModel chat
    // Kept by the list for reuse: under no turn's name, its mascot resting.
    // (Not hidden: a hidden turn's layouts would measure it empty, and the
    // list would place it by that height when it is taken up again.)
    property bool pooled: false
    objectName: pooled ? "" : "turn:" + index
    implicitHeight: column.implicitHeight
    // Its texts' selections stay with the turn they were made in.
    signal reusing()
    ListView.onPooled: pooled = true
    ListView.onReused: {
        pooled = false
        questionText.deselect()
        reusing()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true; Layout.minimumWidth: 60 }
            Rectangle {
                radius: 16
                color: Theme.accent
                Layout.maximumWidth: column.width - 60
                implicitWidth: questionText.implicitWidth + 28
                implicitHeight: questionText.implicitHeight + 18
                TextEdit {
                    id: questionText
                    objectName: "question"
                    x: 14
                    y: 9
                    width: Math.min(implicitWidth, column.width - 60 - 28)
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: turn.question
                    color: "white"
                    font.pixelSize: Theme.font(13.5)
                }
            }
        }
        // Only the outcome's own row is made: the others' mascot, text and
        // sources would cost every turn their items and memory for nothing.
        Loader {
            Layout.fillWidth: true
            active: turn.outcome === "answer"
            visible: active
            sourceComponent: answerRow
        }
        Loader {
            Layout.fillWidth: true
            active: turn.outcome === "error"
            visible: active
            sourceComponent: errorRow
        }
        Loader {
            active: turn.outcome === "waiting"
            visible: active
            sourceComponent: waitingRow
        }
    }

    // A loaded row finds its turn through its loader and the column.
    Component {
        id: answerRow
        RowLayout {
            id: answerBody
            readonly property AskTurn owner: answerBody.parent.parent.parent as AskTurn
            spacing: 10
            Connections {
                target: answerBody.owner
                function onReusing() { answerText.deselect() }
            }
            // The mascot's place stays in the row while it rests.
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 30
                implicitHeight: 30
                QuirnMascot {
                    objectName: "answerMascot"
                    anchors.fill: parent
                    visible: !answerBody.owner.pooled
                    size: 30
                    mood: answerBody.owner.chat && answerBody.owner.chat.talking && answerBody.owner.last ? "talking" : "idle"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                TextEdit {
                    id: answerText
                    objectName: "answer"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: answerBody.owner.answer
                    color: Theme.primary
                    font.pixelSize: Theme.font(13.5)
                }
                // As many rows as a turn lists at most, each shown while its
                // source is there: a reused turn fills them anew, where a
                // model of the sources would make every row again.
                Repeater {
                    model: answerBody.owner.chat ? answerBody.owner.chat.shownSources : 0
                    delegate: AskSourceRow {
                        id: sourceRow
                        required property int index
                        // The column, the answer's row, its loader, the
                        // turn's column, then the turn.
                        readonly property AskTurn turn: sourceRow.parent?.parent?.parent?.parent?.parent as AskTurn
                        source: sourceRow.turn ? sourceRow.turn.sources[sourceRow.index] ?? null : null
                        visible: source !== null
                        Layout.fillWidth: true
                        onOpened: number => {
                            const owner = sourceRow.turn
                            if (owner && owner.chat) owner.chat.openSource(owner.index, number)
                        }
                    }
                }
            }
        }
    }
    Component {
        id: errorRow
        RowLayout {
            id: errorBody
            readonly property AskTurn owner: errorBody.parent.parent.parent as AskTurn
            spacing: 6
            Connections {
                target: errorBody.owner
                function onReusing() { errorText.deselect() }
            }
            Text {
                textFormat: Text.PlainText
                text: Theme.glyph("exclamationmark.triangle")
                color: "orange"
                font.pixelSize: Theme.font(12.5)
                Layout.alignment: Qt.AlignTop
            }
            TextEdit {
                id: errorText
                objectName: "turnError"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: errorBody.owner.error
                color: "orange"
                font.pixelSize: Theme.font(12.5)
            }
        }
    }
    Component {
        id: waitingRow
        RowLayout {
            spacing: 10
            QuirnMascot {
                objectName: "waitingMascot"
                size: 30
                mood: "thinking"
            }
            Text {
                objectName: "waiting"
                textFormat: Text.PlainText
                text: "Searching your mail…"
                color: Theme.secondary
                font.pixelSize: Theme.font(12.5)
            }
        }
    }
}
