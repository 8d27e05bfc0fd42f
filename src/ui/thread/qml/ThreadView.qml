import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// One conversation: the toolbar, then the header, the summary and the
// message cards (or the chat) scrolling together, then the quick reply. The
// host makes a new view for each conversation, so every part starts fresh.
Item {
    id: view
    required property string threadID
    required property ThreadServices services
    // In a conversation window of its own: no way back, acting closes it.
    property bool standalone: false
    property bool canGoBack: false
    readonly property ThreadViewState threadState: viewState
    readonly property ThreadCards cardList: cardsList

    signal backRequested
    signal closeRequested

    ThreadViewState {
        id: viewState
        threadID: view.threadID
        standalone: view.standalone
        services: view.services
    }

    Connections {
        target: viewState.actions
        function onCloseRequested() { view.closeRequested(); }
    }

    ColumnLayout {
        anchors.fill: parent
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
                y: view.standalone ? 8 : 10
                actions: viewState.actions
                canGoBack: view.canGoBack
                onBackRequested: view.backRequested()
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
            threadState: viewState
        }

        QuickReply {
            objectName: "quickReply"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 6
            Layout.bottomMargin: 14
            reply: viewState.reply
        }
    }
}
