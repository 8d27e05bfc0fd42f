import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// What the thread view shows of its state: the toolbar, then the header,
// the summary and the message cards (or the chat) scrolling together, then
// the quick reply.
ColumnLayout {
    id: body
    required property ThreadViewState threadState
    property bool standalone: false
    property bool canGoBack: false
    readonly property ThreadCards cards: cardsList

    signal backRequested

    spacing: 0

    Flickable {
        id: topBar
        objectName: "threadTopBar"
        Layout.fillWidth: true
        Layout.preferredHeight: toolbar.implicitHeight + toolbar.y + 8
        contentWidth: toolbar.implicitWidth + 28
        interactive: contentWidth > width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ThreadToolbar {
            id: toolbar
            objectName: "threadToolbar"
            x: 14
            y: body.standalone ? 8 : 10
            actions: body.threadState.actions
            canGoBack: body.canGoBack
            onBackRequested: body.backRequested()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.cardStroke
        opacity: 0.5
    }

    ThreadCards {
        id: cardsList
        Layout.fillWidth: true
        Layout.fillHeight: true
        threadState: body.threadState
    }

    // The reply area lays itself out rather than as a layout inside this one:
    // the loader makes the body in steps, and a change the area took before
    // this layout was complete left it marked as changed with this layout
    // never told, so every later change stopped there and the composer
    // opened with no width, under the window's edge.
    Item {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.topMargin: 6
        Layout.bottomMargin: 14
        implicitHeight: quickReply.implicitHeight
        QuickReply {
            id: quickReply
            objectName: "quickReply"
            width: parent.width
            reply: body.threadState.reply
        }
    }
}
