import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// One stored rule: its switch, name and summary, and Edit….
RowLayout {
    id: row
    required property var modelData
    signal toggled(string id, bool on)
    signal edit(string id)
    objectName: "ruleRow:" + modelData.title
    Layout.fillWidth: true
    Switch {
        objectName: "ruleSwitch"
        checked: row.modelData.enabled
        onToggled: row.toggled(row.modelData.id, checked)
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text { textFormat: Text.PlainText; text: row.modelData.title; color: Theme.primary; font.pixelSize: Theme.font(13); font.weight: Font.Medium }
        Text { Layout.fillWidth: true; elide: Text.ElideRight; textFormat: Text.PlainText; text: row.modelData.summary; color: Theme.secondary; font.pixelSize: Theme.font(11) }
    }
    Button { objectName: "ruleEdit"; text: "Edit…"; onClicked: row.edit(row.modelData.id) }
}
