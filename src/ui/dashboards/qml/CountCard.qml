import QtQuick
import Quirn.Theme

// A number over its label on a tint of the card's colour; a click jumps to
// its mailbox.
Item {
    id: root
    property int count: 0
    property string label: ""
    property color tint: Theme.accent
    signal clicked()
    implicitHeight: stack.implicitHeight + 28
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.08)
    }
    Column {
        id: stack
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 2
        transform: PressableStyle { scale: 0.98; pressed: area.pressed; target: stack }
        Text {
            objectName: "cardNumber"
            textFormat: Text.PlainText
            text: String(root.count)
            color: root.tint
            font.pixelSize: Theme.font(26)
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.label
            color: Theme.secondary
            font.pixelSize: Theme.font(11.5)
        }
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: root.clicked() }
}
