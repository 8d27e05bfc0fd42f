import QtQuick
import Quirn.Theme

// Tool buttons drawn side by side in one capsule.
Rectangle {
    id: group
    default property alias buttons: row.data
    // The thread's toolbar keeps its capsules one height however tall the
    // buttons inside; the list's follow their buttons.
    property real minimumHeight: 0
    property color fill: Theme.primaryAt(0.055)
    implicitWidth: row.implicitWidth + 6
    implicitHeight: Math.max(row.implicitHeight + 4, group.minimumHeight)
    radius: height / 2
    color: group.fill
    border.width: 1
    border.color: Theme.cardStroke
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 0
    }
}
