import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The messages of the current mailbox with the header, day sections in the
// wide layout, and keyboard and mouse selection.
FocusScope {
    id: root
    required property MainWindowState mainState
    focus: true

    Connections {
        target: root.mainState
        function onFocusListRequested() { list.forceActiveFocus() }
        function onSelectionChanged() {
            if (root.mainState.currentIndex >= 0) list.positionViewAtIndex(root.mainState.currentIndex, ListView.Contain)
        }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: root.mainState.greeting ? greetingHeader.implicitHeight : titleText.implicitHeight + countsText.implicitHeight + 28
        Column {
            visible: !root.mainState.greeting
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.right: actions.left
            anchors.rightMargin: 6
            anchors.top: parent.top
            anchors.topMargin: 14
            spacing: 2
            Row {
                width: parent.width
                spacing: 8
                Text {
                    id: titleText
                    objectName: "listTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (titleFilter.visible ? titleFilter.width + 8 : 0))
                    textFormat: Text.PlainText
                    text: root.mainState.title
                    color: Theme.primary
                    font.pixelSize: Theme.font(19)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                InboxFilterMenu {
                    id: titleFilter
                    anchors.verticalCenter: parent.verticalCenter
                    visible: toolbar.filterShown
                    toolbar: toolbar
                }
            }
            Text {
                id: countsText
                objectName: "listCounts"
                width: parent.width
                textFormat: Text.PlainText
                text: root.mainState.counts
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
                elide: Text.ElideRight
            }
        }
        GreetingHeader {
            id: greetingHeader
            visible: root.mainState.greeting
            width: parent.width
            mainState: root.mainState
            toolbar: toolbar
        }
        ListToolbarModel { id: toolbar; mainState: root.mainState }
        ListActions {
            id: actions
            visible: !root.mainState.greeting
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 12
            mainState: root.mainState
            toolbar: toolbar
        }
    }

    ListView {
        id: list
        objectName: "messageListView"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        bottomMargin: 16
        clip: true
        focus: true
        visible: count > 0
        model: root.mainState.rows
        spacing: root.mainState.wideRows ? 0 : 2
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar { }
        section.property: root.mainState.wideRows ? "section" : ""
        section.delegate: Text {
            required property string section
            width: ListView.view.width
            leftPadding: 14
            topPadding: 14
            bottomPadding: 4
            textFormat: Text.PlainText
            text: section
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
            font.weight: Font.DemiBold
        }
        delegate: MessageRowLoader { }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Menu) {
                root.openRowMenu(root.mainState.currentIndex, list.itemAtIndex(root.mainState.currentIndex))
                event.accepted = true
                return
            }
            event.accepted = root.mainState.listKey(event.key)
        }
        Component.onCompleted: forceActiveFocus()
    }

    RowMenu { id: rowMenu; mainState: root.mainState }

    // The row menu for the list row at `index`, at the pointer or under `item`.
    function openRowMenu(index: int, item: Item) { rowMenu.openFor(index, item) }

    EmptyListView {
        mainState: root.mainState
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: list.count === 0
    }
}
