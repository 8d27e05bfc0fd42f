import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.App
import Quirn.Thread

// A conversation in a window of its own: the thread view without a way back,
// or a note once the conversation is gone.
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

    // The view follows the window's conversation for the window's life.
    ThreadViewHost {
        objectName: "threadViewHost"
        anchors.fill: parent
        visible: win.conversation.found
        threadID: win.conversation.found ? win.conversation.threadID : ""
        services: win.conversation.services
        standalone: true
        onCloseRequested: win.close()
    }
}
