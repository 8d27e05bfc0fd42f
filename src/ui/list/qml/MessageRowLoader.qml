import QtQuick
import Quirn.List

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
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: (mouse) => {
            rowLoader.ListView.view.forceActiveFocus()
            rowLoader.mainState.clickRow(rowLoader.index, mouse.modifiers)
        }
    }
}
