import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// A text size: its slider in steps of 5 % and the percent it gives.
RowLayout {
    id: row
    required property string key
    property string label: ""
    property real from: 0.8
    property real to: 1.5
    property real scale: 1.0
    property string percent: ""
    signal moved(real value)
    Layout.fillWidth: true

    Text {
        Layout.preferredWidth: 90
        textFormat: Text.PlainText
        text: row.label
        color: Theme.primary
        font.pixelSize: Theme.font(13)
    }
    Slider {
        id: slider
        objectName: "slider:" + row.key
        Layout.fillWidth: true
        from: row.from
        to: row.to
        stepSize: 0.05
        snapMode: Slider.SnapAlways
        value: row.scale
        onMoved: {
            row.moved(slider.value);
            slider.value = Qt.binding(() => row.scale);
        }
    }
    Text {
        objectName: "percent:" + row.key
        Layout.preferredWidth: 44
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: row.percent
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
        font.family: "monospace"
    }
}
