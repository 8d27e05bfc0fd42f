import QtQuick
import Quirn.Theme
import Quirn.List

// The list toolbar: get new mail, mark all as read, summarise unread mail,
// new message.
PillGroup {
    id: root
    required property MainWindowState mainState
    required property ListToolbarModel toolbar
    objectName: "listActions"
    RefreshButton {
        objectName: "toolbarRefresh"
        syncing: root.mainState.refreshing
        onRefresh: root.mainState.refreshMail()
    }
    QuirnToolButton {
        objectName: "toolbarMarkAllRead"
        symbol: "envelope.open"
        help: "Mark All as Read"
        onClicked: root.toolbar.markAllRead()
    }
    QuirnToolButton {
        objectName: "toolbarSummarize"
        symbol: "sparkles"
        help: "Summarize Unread Mail"
        tint: Theme.violet
        onClicked: root.toolbar.summarize()
    }
    QuirnToolButton {
        objectName: "toolbarCompose"
        symbol: "square.and.pencil"
        help: "New Message"
        onClicked: root.toolbar.compose()
    }
}
