import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List
import Quirn.Thread

// The conversation of the current message: its subject, then one card per
// message, the newest open with its body.
Item {
    id: root
    required property MainWindowState mainState
    property bool showBack: false
    readonly property ConversationCards cards: conversation

    ConversationCards {
        id: conversation
        threadID: root.mainState.currentThreadID
    }

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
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
    }

    ListView {
        id: list
        objectName: "conversationCards"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        model: conversation
        boundsBehavior: Flickable.StopAtBounds
        // Cards keep their view state (pictures loaded once, the details
        // open) while scrolled out of sight.
        cacheBuffer: 100000
        ScrollBar.vertical: ScrollBar {}
        delegate: MessageCard {
            id: card
            required property int index
            objectName: "messageCard" + index
            width: ListView.view.width
            onToggleRequested: (card.ListView.view.parent as ConversationPane).cards.toggle(card.index)

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.cardStroke
            }
        }
    }
}
