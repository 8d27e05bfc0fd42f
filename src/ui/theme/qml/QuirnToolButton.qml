import QtQuick
import QtQuick.Controls
import Quirn.Theme

// An icon button without chrome in a 28 × 28 square.
Item {
    id: root
    property string symbol: ""
    property string help: ""
    property color tint: "transparent"
    signal clicked()
    width: 28
    height: 28
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: area.containsMouse ? Theme.primaryAt(0.08) : "transparent"
    }
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: Theme.glyph(root.symbol)
        color: root.tint.a > 0 ? root.tint : Theme.secondary
        font.pixelSize: Theme.font(13)
        font.weight: Font.Medium
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    ToolTip.visible: help.length > 0 && area.containsMouse
    ToolTip.text: help
    ToolTip.delay: 600
}
