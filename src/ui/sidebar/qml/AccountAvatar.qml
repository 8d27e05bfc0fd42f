import QtQuick
import Quirn.Theme

// An account's tile: its colour, its initials and, at the corner, the mark
// of its provider.
Item {
    id: root
    property real size: 38
    property string initials: ""
    property color tileColor: Theme.accent
    property string providerSymbol: "at"
    property color providerColor: "#8E8E93"
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: 0.29 * root.size
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(root.tileColor, 1.15) }
            GradientStop { position: 1.0; color: root.tileColor }
        }
    }
    Text {
        objectName: "accountInitials"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.initials
        color: "white"
        font.pixelSize: Theme.font(0.38 * root.size)
        font.bold: true
    }
    Rectangle {
        width: 0.38 * root.size
        height: width
        radius: width / 2
        x: root.size - width + 3
        y: root.size - height + 3
        color: root.providerColor
        border.width: 1.5
        border.color: Theme.railColor
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: Theme.glyph(root.providerSymbol)
            color: "white"
            font.pixelSize: Math.max(1, Math.round(0.2 * root.size))
            font.bold: true
        }
    }
}
