import QtQuick
import Quirn.Thread

// One conversation: its state and what shows of it. The host makes a new
// view for each conversation, so every part starts fresh.
Item {
    id: view
    required property string threadID
    required property ThreadServices services
    // In a conversation window of its own: no way back, acting closes it.
    property bool standalone: false
    property bool canGoBack: false
    readonly property ThreadViewState threadState: viewState
    // Null until the parts are made.
    readonly property ThreadCards cardList: bodyLoader.item ? (bodyLoader.item as ThreadViewBody).cards : null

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

    // The parts are begun in the next turn of the event loop, not inside the
    // key that chose the conversation; the state above starts its load (and
    // the pause before marking read) at once. The cards and their bodies
    // follow in turns of their own.
    Loader {
        id: bodyLoader
        objectName: "threadViewBody"
        anchors.fill: parent
        active: false
        // Made in slices between frames: at once, the toolbar, header and
        // quick reply took one long turn while the user arrowed on.
        asynchronous: true
        sourceComponent: ThreadViewBody {
            id: parts
            // Under the loader, inside the view.
            readonly property ThreadView owner: parts.parent ? parts.parent.parent as ThreadView : null
            threadState: parts.owner ? parts.owner.threadState : null
            standalone: parts.owner ? parts.owner.standalone : false
            canGoBack: parts.owner ? parts.owner.canGoBack : false
            onBackRequested: if (parts.owner) parts.owner.backRequested()
        }
    }

    Timer {
        id: begin
        interval: 0
        running: true
        onTriggered: bodyLoader.active = true
    }

    // Takes the view apart once it is left, a piece a turn (its cards, the
    // rest of its parts, then the view itself), so no one turn holds the GUI
    // thread for the whole of it while the user arrows on.
    function release() {
        view.visible = false;
        begin.stop();
        teardown.start();
    }
    Timer {
        id: teardown
        interval: 1
        onTriggered: {
            const parts = bodyLoader.item as ThreadViewBody;
            if (bodyLoader.status === Loader.Loading) {
                // Parts still being made are let finish: turning the loader
                // off in the middle of them destroys half-made layouts, which
                // Qt's layouts do not survive.
                teardown.start();
            } else if (parts && parts.cards.count > 0) {
                parts.cards.dropCards();
                teardown.start();
            } else if (bodyLoader.active) {
                bodyLoader.active = false;
                teardown.start();
            } else {
                view.destroy();
            }
        }
    }
}
