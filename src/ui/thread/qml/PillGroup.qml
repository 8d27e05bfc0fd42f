import QtQuick
import Quirn.Theme

// A capsule that holds tool buttons side by side.
Rectangle {
    id: group
    default property alias buttons: row.data

    implicitWidth: row.implicitWidth + 8
    implicitHeight: 32
    radius: height / 2
    color: Theme.cardFill
    border.width: 1
    border.color: Theme.cardStroke

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 0
    }
}
