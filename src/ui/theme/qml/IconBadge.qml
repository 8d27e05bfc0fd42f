import QtQuick
import Quirn.Theme

// A white symbol on a rounded square in a gradient of one colour.
Item {
    id: root
    property string symbol: ""
    property color color: Theme.accent
    property real size: 28
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Rectangle {
        objectName: "badgeFill"
        anchors.fill: parent
        radius: 0.28 * root.size
        // One colour, a shade lighter at the top.
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(root.color, 1.18) }
            GradientStop { position: 1.0; color: root.color }
        }
    }
    Text {
        objectName: "badgeSymbol"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: Theme.glyph(root.symbol)
        color: "white"
        font.pixelSize: Theme.font(0.5 * root.size)
        font.weight: Font.Bold
    }
}
