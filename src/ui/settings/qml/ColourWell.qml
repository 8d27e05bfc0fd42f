import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// One colour of the window: its name and a well that opens the picker.
RowLayout {
    id: row
    required property string key
    property string label: ""
    property color colour: "transparent"
    signal pick(string key)
    Layout.fillWidth: true

    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: row.label
        color: Theme.primary
        font.pixelSize: Theme.font(13)
    }
    Button {
        objectName: "well:" + row.key
        implicitWidth: 44
        onClicked: row.pick(row.key)
        Rectangle {
            anchors.fill: parent
            anchors.margins: 6
            radius: 4
            color: row.colour
            border.width: 1
            border.color: Theme.cardStroke
        }
    }
}
