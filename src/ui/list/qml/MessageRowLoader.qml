import QtQuick
import Quirn.List
import Quirn.Settings

// A row of the message list: the wide or the ordinary row by layout, and the
// click that selects. The list is the view's parent.
Loader {
    id: rowLoader
    required property int index
    required property var model
    readonly property MainWindowState mainState: (rowLoader.ListView.view.parent as MessageList).mainState
    width: ListView.view.width
    sourceComponent: rowLoader.mainState.wideRows ? wideRow : compactRow
    Component {
        id: wideRow
        WideMessageRow { id: wide; row: (wide.parent as MessageRowLoader).model }
    }
    Component {
        id: compactRow
        MessageRow {
            id: compact
            row: (compact.parent as MessageRowLoader).model
            density: (compact.parent as MessageRowLoader).mainState.density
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
            "application/x-quirn-message-ids": rowLoader.model.selected
                ? AppState.selection.join("\n") : String(rowLoader.model.messageID)
        }
    }
    MouseArea {
        id: rowArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        drag.target: dragProxy
        onClicked: (mouse) => {
            rowLoader.ListView.view.forceActiveFocus()
            rowLoader.mainState.clickRow(rowLoader.index, mouse.modifiers)
        }
    }
}
