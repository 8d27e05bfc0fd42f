import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// One blocked entry: an address or "@" and a domain, with Unblock.
RowLayout {
    id: row
    required property var modelData
    signal unblock(string address)
    objectName: "blockedRow:" + modelData.email
    Layout.fillWidth: true
    Avatar { email: row.modelData.email; name: row.modelData.name; size: 22 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text { textFormat: Text.PlainText; text: row.modelData.hasName ? row.modelData.name : row.modelData.email; color: Theme.primary; font.pixelSize: Theme.font(12.5) }
        Text { visible: row.modelData.hasName; textFormat: Text.PlainText; text: row.modelData.email; color: Theme.secondary; font.pixelSize: Theme.font(11) }
    }
    Button { objectName: "unblockButton"; text: "Unblock"; onClicked: row.unblock(row.modelData.email) }
}
