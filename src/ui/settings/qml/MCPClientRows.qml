import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// The AI applications, each with whether its file names quirn-mcp and the
// button that registers it.
ColumnLayout {
    id: list
    property var rows: []
    signal connectAsked(string raw)
    Layout.fillWidth: true
    spacing: 4

    Repeater {
        model: list.rows
        delegate: RowLayout {
            id: row
            required property var modelData
            readonly property MCPClientRows owner: row.parent as MCPClientRows
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.modelData.name
                color: Theme.primary
                font.pixelSize: Theme.font(13)
            }
            Text {
                objectName: "mcpConnected:" + row.modelData.raw
                visible: row.modelData.connected
                textFormat: Text.PlainText
                text: Theme.glyph("checkmark.circle.fill") + " Connected"
                color: Theme.green
                font.pixelSize: Theme.font(11)
            }
            Button {
                objectName: "mcpButton:" + row.modelData.raw
                text: row.modelData.button
                onClicked: row.owner.connectAsked(row.modelData.raw)
            }
        }
    }
}
