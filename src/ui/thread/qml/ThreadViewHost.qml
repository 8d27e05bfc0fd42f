import QtQuick
import Quirn.Thread

// Shows the thread view of one conversation at a time: a new conversation
// gets a new view, so nothing of the last one carries over. The old view is
// left (and marks read when it still had to) before the next one starts.
Item {
    id: host
    // The conversation to show; "" shows none.
    property string threadID
    property ThreadServices services: null
    property bool standalone: false
    property bool canGoBack: false
    // The conversation the current view was made for.
    property string shown
    property ThreadView current: null
    readonly property ThreadView view: host.current

    signal backRequested
    signal closeRequested

    onThreadIDChanged: host.show()
    Component.onCompleted: host.show()

    function show() {
        if (host.shown === host.threadID && (host.current !== null) === (host.shown.length > 0)) return;
        const old = host.current;
        if (old) {
            // Left now, not when the old view is finally deleted.
            old.threadState.leave();
            host.current = null;
            old.parent = null;
            // Taken apart in later turns: a conversation's view takes a while
            // to take apart, and inside the key that chose the next one (with
            // the next view's making right after) it held the GUI thread.
            old.release();
        }
        host.shown = host.threadID;
        if (host.shown.length > 0) host.current = viewComponent.createObject(host) as ThreadView;
    }

    Component {
        id: viewComponent
        ThreadView {
            id: shownView
            readonly property ThreadViewHost owner: shownView.parent as ThreadViewHost
            objectName: "threadView"
            anchors.fill: parent
            threadID: shownView.owner ? shownView.owner.shown : ""
            services: shownView.owner ? shownView.owner.services : null
            standalone: shownView.owner ? shownView.owner.standalone : false
            canGoBack: shownView.owner ? shownView.owner.canGoBack : false
            onBackRequested: if (shownView.owner) shownView.owner.backRequested()
            onCloseRequested: if (shownView.owner) shownView.owner.closeRequested()
        }
    }
}
