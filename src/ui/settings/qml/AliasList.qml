import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// An account's aliases, each "Name <address>" with its removal.
ColumnLayout {
    id: aliasList
    required property AccountsSettingsModel accountsModel
    required property string accountID
    property var aliases: []
    Layout.fillWidth: true
    spacing: 2

    Repeater {
        model: aliasList.aliases
        delegate: RowLayout {
            id: aliasRow
            required property var modelData
            readonly property AliasList owner: aliasRow.parent as AliasList
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: aliasRow.modelData.text
                color: Theme.primary
                font.pixelSize: Theme.font(12.5)
            }
            ToolButton {
                objectName: "removeAlias:" + aliasRow.modelData.text
                text: "⊖"
                onClicked: aliasRow.owner.accountsModel.removeAlias(aliasRow.owner.accountID, aliasRow.modelData.id)
            }
        }
    }
}
