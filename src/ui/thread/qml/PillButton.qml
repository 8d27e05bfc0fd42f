import QtQuick
import Quirn.Theme

// A capsule button of a symbol and a title, on the card's banner.
Rectangle {
    id: pill

    property string symbol
    property string title

    signal clicked

    implicitWidth: label.implicitWidth + 22
    implicitHeight: 28
    radius: height / 2
    color: Theme.primaryAt(0.06)
    border.width: 1
    border.color: Theme.cardStroke

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: Theme.glyph(pill.symbol)
            color: Theme.primary
            font.pixelSize: Theme.font(11.5)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: pill.title
            color: Theme.primary
            font.pixelSize: Theme.font(12)
            font.weight: Font.Medium
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: pill.clicked()
    }
}
