import QtQuick
import Quirn.Theme

// One pill of the alert's action row: white on black, brighter under the
// pointer.
Rectangle {
    id: button
    property string title: ""
    property string symbol: ""
    signal activated()
    objectName: "notchButton:" + title
    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(1, 1, 1, hover.hovered ? 0.18 : 0.10)
    HoverHandler { id: hover }
    TapHandler { onTapped: button.activated() }
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: Theme.glyph(button.symbol) + " " + button.title
        color: "white"
        font.pixelSize: Theme.font(11.5)
        font.weight: Font.Medium
    }
}
