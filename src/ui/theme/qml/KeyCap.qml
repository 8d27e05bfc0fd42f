import QtQuick
import Quirn.Theme

// A key shown as a label; it installs no shortcut.
Rectangle {
    property string key: ""
    // The text colour; the fill and edge follow it.
    property color foreground: Theme.primary
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 3
    radius: 4
    color: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.07)
    border.width: 1
    border.color: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.08)
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: parent.key
        color: Qt.rgba(parent.foreground.r, parent.foreground.g, parent.foreground.b, 0.62)
        font.pixelSize: Theme.font(10.5)
        font.weight: Font.Medium
    }
}
