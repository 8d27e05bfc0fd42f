import QtQuick
import Quirn.Theme
import Quirn.List
import Quirn.Settings

// A row of the message list: the wide or the ordinary row by layout, and the
// click that selects. The list is the view's parent; the row's texts are the
// model's roles.
Loader {
    id: rowLoader
    required property int index
    required property string messageID
    required property bool selected
    required property bool unread
    required property bool flagged
    required property bool attachments
    required property int threadCount
    required property string correspondent
    required property string wideCorrespondent
    required property string subject
    required property string snippet
    required property string dateText
    required property string wideDateText
    required property string snoozeText
    required property string avatarName
    required property string avatarEmail
    required property string accountColor
    required property var labelChips
    readonly property MainWindowState mainState: (rowLoader.ListView.view.parent as MessageList).mainState
    readonly property SwipeTracker swipe: rowLoader.mainState.swipe
    readonly property bool swiping: rowLoader.swipe.activeID === rowLoader.messageID
    // Where the row sits while a swipe moves it; it springs back at the end.
    readonly property real swipeX: rowLoader.swiping ? rowLoader.swipe.offset : 0
    width: ListView.view.width
    sourceComponent: rowLoader.mainState.wideRows ? wideRow : compactRow
    Component {
        id: wideRow
        WideMessageRow {
            id: wide
            readonly property MessageRowLoader cell: wide.parent as MessageRowLoader
            x: wide.cell.swipeX
            Behavior on x { enabled: wide.cell.swipe.springing; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            selected: wide.cell.selected
            unread: wide.cell.unread
            flagged: wide.cell.flagged
            attachments: wide.cell.attachments
            wideCorrespondent: wide.cell.wideCorrespondent
            subject: wide.cell.subject
            snippet: wide.cell.snippet
            wideDateText: wide.cell.wideDateText
            avatarName: wide.cell.avatarName
            avatarEmail: wide.cell.avatarEmail
            labelChips: wide.cell.labelChips
            onHoverAction: (action) => wide.cell.mainState.hoverAction(wide.cell.index, action)
        }
    }
    Component {
        id: compactRow
        MessageRow {
            id: compact
            readonly property MessageRowLoader cell: compact.parent as MessageRowLoader
            x: compact.cell.swipeX
            Behavior on x { enabled: compact.cell.swipe.springing; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
            density: compact.cell.mainState.density
            selected: compact.cell.selected
            unread: compact.cell.unread
            flagged: compact.cell.flagged
            attachments: compact.cell.attachments
            threadCount: compact.cell.threadCount
            correspondent: compact.cell.correspondent
            subject: compact.cell.subject
            snippet: compact.cell.snippet
            dateText: compact.cell.dateText
            snoozeText: compact.cell.snoozeText
            avatarName: compact.cell.avatarName
            avatarEmail: compact.cell.avatarEmail
            accountColor: compact.cell.accountColor
            labelChips: compact.cell.labelChips
            onHoverAction: (action) => compact.cell.mainState.hoverAction(compact.cell.index, action)
        }
    }
    // Made only under the row being swiped: its bindings follow every step
    // of a swipe, and every shown row would run them.
    Loader {
        objectName: "swipeBackground"
        anchors.fill: parent
        z: -1
        active: rowLoader.swiping
        sourceComponent: swipeBackground
    }
    Component {
        id: swipeBackground
        SwipeBackground {
            id: background
            // Its Loader stands in the row.
            readonly property MessageRowLoader cell: background.parent ? background.parent.parent as MessageRowLoader : null
            tracker: background.cell ? background.cell.swipe : null
        }
    }
    // The moved row covers the background where it still stands.
    Rectangle {
        x: rowLoader.item ? (rowLoader.item as Item).x : 0
        width: parent.width
        height: parent.height
        z: -0.5
        radius: 12
        visible: rowLoader.swiping
        color: Theme.canvasColor
    }
    HoverHandler {
        onHoveredChanged: {
            if (hovered) rowLoader.swipe.hovered = rowLoader.messageID
            else rowLoader.swipe.leave(rowLoader.messageID)
        }
    }
    // Dragging a row carries its message, or the selection when the row is
    // in it, as ids one a line under our own type (the sidebar takes only
    // that type, never plain text).
    Item {
        id: dragProxy
        Drag.active: rowArea.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.MoveAction
        Drag.mimeData: {
            "application/x-quirn-message-ids": rowLoader.selected
                ? rowLoader.lines(AppState.selection) : rowLoader.messageID
        }
    }
    function lines(ids: list<string>): string {
        let out = "";
        for (let i = 0; i < ids.length; ++i)
            out += (i > 0 ? "\n" : "") + ids[i];
        return out;
    }
    MouseArea {
        id: rowArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        drag.target: dragProxy
        onClicked: (mouse) => {
            rowLoader.ListView.view.forceActiveFocus()
            if (mouse.button === Qt.RightButton) {
                (rowLoader.ListView.view.parent as MessageList).openRowMenu(rowLoader.index, null)
                return
            }
            rowLoader.mainState.clickRow(rowLoader.index, mouse.modifiers)
        }
    }
}
