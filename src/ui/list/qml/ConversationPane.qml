import QtQuick
import "qrc:/quirn/theme"

// The conversation of the current message. The thread view arrives in a later
// version; until then the pane names the conversation and says so.
Item {
    id: root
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
            onClicked: shell.back()
        }
        Text {
            objectName: "conversationTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: shell.currentSubject
            color: theme.primary
            font.pixelSize: theme.font(17)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            text: "The conversation view is not available yet."
            color: theme.secondary
            font.pixelSize: theme.font(12)
        }
    }
}
