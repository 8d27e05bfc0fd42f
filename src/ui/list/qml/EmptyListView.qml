import QtQuick
import Quirn.Theme

Item {
    objectName: "emptyList"
    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: Theme.glyph("tray")
            color: Theme.tertiary
            font.pixelSize: Theme.font(34)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "No messages"
            color: Theme.secondary
            font.pixelSize: Theme.font(13)
        }
    }
}
