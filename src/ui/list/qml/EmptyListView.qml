import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The list without rows: add an account, mail being fetched, or the
// mailbox's empty state.
Item {
    id: root
    required property MainWindowState mainState
    objectName: "emptyList"
    EmptyListModel { id: empty; mainState: root.mainState }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 320)
        spacing: 10
        QuirnMascot {
            objectName: "emptyMascot"
            visible: empty.mascot
            anchors.horizontalCenter: parent.horizontalCenter
            size: empty.kind === "fetching" ? 110 : 120
            mood: empty.kind === "fetching" ? "thinking" : "sleepy"
        }
        Text {
            objectName: "emptySymbol"
            visible: !empty.mascot
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: empty.glyph
            color: empty.kind === "noAccount" ? Theme.tertiary : empty.tint
            font.pixelSize: Theme.font(34)
        }
        Text {
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: empty.title
            color: empty.kind === "fetching" ? Theme.secondary : Theme.primary
            font.pixelSize: Theme.font(empty.kind === "fetching" ? 13 : 14)
            font.weight: empty.kind === "fetching" ? Font.Normal : Font.DemiBold
        }
        Text {
            objectName: "emptyExplanation"
            visible: text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: empty.explanation
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
        }
        Button {
            objectName: "emptyAddAccount"
            visible: empty.kind === "noAccount"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Add Account\u2026"
            highlighted: true
            onClicked: empty.addAccount()
        }
    }
}
