import QtQuick

Item {
    objectName: "emptyList"
    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: theme.glyph("tray")
            color: theme.tertiary
            font.pixelSize: theme.font(34)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "No messages"
            color: theme.secondary
            font.pixelSize: theme.font(13)
        }
    }
}
