import QtQuick
import Quirn.Theme

// Up to two label chips, each a {name, color} of the row.
Row {
    id: root
    property var chips: []
    spacing: 4
    Repeater {
        model: root.chips
        Rectangle {
            id: chipBox
            required property var modelData
            readonly property color tint: chipBox.modelData.color
            width: chip.implicitWidth + 12
            height: chip.implicitHeight + 3
            radius: 5
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.16)
            Text {
                id: chip
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: chipBox.modelData.name
                color: parent.tint
                font.pixelSize: Theme.font(10.5)
                font.weight: Font.DemiBold
            }
        }
    }
}
