import QtQuick
import Quirn.List
import Quirn.Thread

// The current message's conversation in the thread view.
Item {
    id: root
    required property MainWindowState mainState
    property bool showBack: false
    readonly property ThreadView view: host.view

    ThreadViewHost {
        id: host
        objectName: "threadViewHost"
        anchors.fill: parent
        threadID: root.mainState ? root.mainState.currentThreadID : ""
        services: root.mainState ? root.mainState.threadServices : null
        canGoBack: root.showBack
        onBackRequested: root.mainState.back()
    }
}
