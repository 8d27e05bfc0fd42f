import QtQuick
import Quirn.Thread

// Shows the thread view of one conversation at a time: a new conversation
// gets a new view, so nothing of the last one carries over. The old view is
// left (and marks read when it still had to) before the next one starts.
Loader {
    id: host
    // The conversation to show; "" shows none.
    property string threadID
    property ThreadServices services: null
    property bool standalone: false
    property bool canGoBack: false
    // The conversation the current view was made for.
    property string shown
    readonly property ThreadView view: host.item as ThreadView

    signal backRequested
    signal closeRequested

    active: false
    onThreadIDChanged: host.show()
    Component.onCompleted: host.show()

    function show() {
        if (host.shown === host.threadID && host.active === (host.shown.length > 0)) return;
        // Left now, not when the old view is finally deleted.
        if (host.view) host.view.threadState.leave();
        host.active = false;
        host.shown = host.threadID;
        host.active = host.shown.length > 0;
    }

    sourceComponent: ThreadView {
        id: shownView
        readonly property ThreadViewHost owner: shownView.parent as ThreadViewHost
        objectName: "threadView"
        threadID: shownView.owner ? shownView.owner.shown : ""
        services: shownView.owner ? shownView.owner.services : null
        standalone: shownView.owner ? shownView.owner.standalone : false
        canGoBack: shownView.owner ? shownView.owner.canGoBack : false
        onBackRequested: if (shownView.owner) shownView.owner.backRequested()
        onCloseRequested: if (shownView.owner) shownView.owner.closeRequested()
    }
}
