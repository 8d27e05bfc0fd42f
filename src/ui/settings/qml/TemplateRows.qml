import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// The templates in their stored order, each with Edit and its removal.
ColumnLayout {
    id: list
    property var rows: []
    signal editAsked(string id)
    signal removeAsked(string id)
    Layout.fillWidth: true
    spacing: 2

    Repeater {
        model: list.rows
        delegate: RowLayout {
            id: row
            required property var modelData
            required property int index
            readonly property TemplateRows owner: row.parent as TemplateRows
            objectName: "templateRow:" + row.index
            Layout.fillWidth: true
            Text {
                objectName: "templateName:" + row.index
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.modelData.name
                color: Theme.primary
                font.pixelSize: Theme.font(13)
                elide: Text.ElideRight
            }
            Button {
                objectName: "templateEdit:" + row.index
                text: "Edit"
                onClicked: row.owner.editAsked(row.modelData.id)
            }
            ToolButton {
                objectName: "templateRemove:" + row.index
                text: "⊖"
                onClicked: row.owner.removeAsked(row.modelData.id)
            }
        }
    }
}
