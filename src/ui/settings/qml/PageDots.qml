import QtQuick
import Quirn.Theme

// One dot per page; the current page's is a wider accent capsule.
Row {
    id: dots
    property int current: 0
    property int count: 4
    spacing: 6
    Repeater {
        model: dots.count
        delegate: Rectangle {
            id: dot
            required property int index
            readonly property bool isCurrent: (dot.parent as PageDots).current === index
            anchors.verticalCenter: parent.verticalCenter
            width: isCurrent ? 16 : 6
            height: 6
            radius: 3
            color: isCurrent ? Theme.accent : Theme.primaryAt(0.18)
        }
    }
}
