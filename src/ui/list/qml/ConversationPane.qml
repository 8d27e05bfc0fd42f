import QtQuick
import Quirn.Theme
import Quirn.List

// The conversation of the current message. The thread view arrives in a later
// version; until then the pane names the conversation and says so.
Item {
    id: root
    required property MainWindowState mainState
    property bool showBack: false
    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        QuirnToolButton {
            objectName: "backButton"
            visible: root.showBack
            symbol: "arrow.uturn.backward"
            help: "Back"
            onClicked: root.mainState.back()
        }
        Text {
            objectName: "conversationTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: root.mainState.currentSubject
            color: Theme.primary
            font.pixelSize: Theme.font(17)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            text: "The conversation view is not available yet."
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
        }
    }
}
