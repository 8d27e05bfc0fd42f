import QtQuick
import Quirn.Theme

// A row of a popover or dashboard list: its content on a rounded highlight
// while the pointer is over it; a click runs `action` when there is one.
Item {
    id: root
    // A function without arguments, or null for a row that only shows.
    property var action: null
    readonly property bool hovering: area.containsMouse
    default property alias content: body.data
    implicitWidth: body.childrenRect.width + 16
    implicitHeight: body.childrenRect.height + 12
    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: 8
        color: Theme.primaryAt(root.hovering ? 0.05 : 0)
    }
    Item {
        id: body
        x: 8
        y: 6
        width: parent.width - 16
        height: parent.height - 12
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            const act = root.action
            if (typeof act === "function") act()
        }
    }
}
