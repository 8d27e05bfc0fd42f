import QtQuick
import Quirn.Theme

Rectangle {
    property string text: ""
    property color tint: Theme.accent
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: parent.text
        color: parent.tint
        font.pixelSize: Theme.font(10)
        font.weight: Font.DemiBold
    }
}
