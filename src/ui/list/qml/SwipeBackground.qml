import QtQuick
import Quirn.Theme
import Quirn.List

// Under a row being swiped: the action its direction runs, full strength
// once the swipe would fire.
Item {
    id: root
    required property SwipeTracker tracker
    readonly property bool toLeft: root.tracker.offset < 0
    Rectangle {
        objectName: "swipeFill"
        anchors.fill: parent
        radius: 12
        color: root.tracker.actionColor
        opacity: root.tracker.armed ? 1.0 : 0.55
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    Row {
        objectName: "swipeLabel"
        anchors.verticalCenter: parent.verticalCenter
        // Trailing for a swipe to the left, where the moved row uncovers it.
        x: root.toLeft ? root.width - width - 18 : 18
        spacing: 6
        scale: root.tracker.armed ? 1.08 : 1
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: Theme.glyph(root.tracker.actionSymbol)
            color: "white"
            font.pixelSize: Theme.font(12.5)
            font.weight: Font.DemiBold
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: root.tracker.actionTitle
            color: "white"
            font.pixelSize: Theme.font(12.5)
            font.weight: Font.DemiBold
        }
    }
}
