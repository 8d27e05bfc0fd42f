import QtQuick
import Quirn.Theme

// Icon buttons drawn as one capsule.
Rectangle {
    id: pill
    default property alias content: row.data
    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.primaryAt(0.055)
    border.width: 1
    border.color: Theme.cardStroke
    Row {
        id: row
        x: 3
        y: 2
        spacing: 0
    }
}
