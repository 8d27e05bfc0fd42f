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
        // Buttons, fields and menus in the window's colours, light or dark: the
        // style's own stay light on the dark canvas. The faces are opaque, as
        // every style draws them over what lies behind.
        palette.window: Theme.canvasColor
        palette.windowText: Theme.primary
        palette.base: Theme.canvasColor
        palette.text: Theme.primary
        palette.button: Qt.tint(Theme.canvasColor, Theme.cardFill)
        palette.buttonText: Theme.primary
        palette.placeholderText: Theme.tertiary
        palette.highlight: Theme.tint
        palette.highlightedText: "white"
        // A hovered or pressed menu row and a pressed button: tints of the text
        // (read through `primary`, so they follow the look), not the style's
        // white under light text.
        palette.light: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1)
        palette.midlight: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
        palette.mid: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)
    }
}
