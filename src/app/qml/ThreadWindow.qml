import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.App

// A conversation in a window of its own. The thread view arrives in a later
// version; until then the window names the conversation's last message and
// says so, and offers nothing that would pretend to work.
ApplicationWindow {
    id: win
    objectName: "thread"
    required property ThreadWindowState conversation
    title: win.conversation.title
    width: 760
    height: 820
    minimumWidth: 560
    minimumHeight: 480
    color: Theme.canvasColor
    palette.highlight: Theme.tint

    Text {
        objectName: "conversationGone"
        visible: !win.conversation.found
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: "This conversation is no longer here."
        color: Theme.secondary
        font.pixelSize: Theme.font(13)
    }

    Column {
        objectName: "threadViewPending"
        visible: win.conversation.found
        anchors.fill: parent
        anchors.margins: 20
        spacing: 8
        Text {
            objectName: "threadTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: win.conversation.title
            color: Theme.primary
            font.pixelSize: Theme.font(19)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "The conversation view is not available yet."
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
            wrapMode: Text.Wrap
        }
    }
}
