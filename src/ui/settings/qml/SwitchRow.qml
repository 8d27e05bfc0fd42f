import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// A labelled switch; `key` names it ("switch:" + key) for the tests and
// screen readers. The owner binds `checked` and stores on `toggled`.
RowLayout {
    id: row
    required property string key
    property string label: ""
    property bool checked: false
    signal toggled(bool on)
    Layout.fillWidth: true

    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: row.label
        color: row.enabled ? Theme.primary : Theme.tertiary
        font.pixelSize: Theme.font(13)
        elide: Text.ElideRight
    }
    Switch {
        id: toggle
        objectName: "switch:" + row.key
        checked: row.checked
        onToggled: {
            row.toggled(toggle.checked);
            // The stored value decides, also when the owner refused it.
            toggle.checked = Qt.binding(() => row.checked);
        }
    }
}
