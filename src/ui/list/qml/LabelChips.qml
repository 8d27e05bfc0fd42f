import QtQuick

Row {
    property var names: []
    property var colors: []
    spacing: 4
    Repeater {
        model: names
        Rectangle {
            required property int index
            required property string modelData
            width: chip.implicitWidth + 12
            height: chip.implicitHeight + 3
            radius: 5
            color: Qt.rgba(Qt.color(colors[index]).r, Qt.color(colors[index]).g, Qt.color(colors[index]).b, 0.16)
            Text {
                id: chip
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: modelData
                color: colors[index]
                font.pixelSize: theme.font(10.5)
                font.weight: Font.DemiBold
            }
        }
    }
}
