import QtQuick
import Quirn.Theme

// The red unread badge: the number, or "99+" from 100 on.
Rectangle {
    id: root
    property double n: 0
    objectName: "countBadge"
    readonly property string text: root.n < 100 ? root.n.toFixed(0) : "99+"
    width: Math.max(17, label.implicitWidth + 9)
    height: 17
    radius: height / 2
    color: Qt.rgba(0.93, 0.22, 0.27, 1)
    border.width: 1.5
    border.color: Theme.railColor
    Text {
        id: label
        objectName: "countBadgeText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.text
        color: "white"
        // 9.5 points, not scaled, to the whole pixel.
        font.pixelSize: 10
        font.bold: true
    }
}
