import QtQuick
import QtQuick.Layouts
import Quirn.SettingsViews

// One detail section per account, in the list's order.
ColumnLayout {
    id: details
    required property AccountsSettingsModel accountsModel
    Layout.fillWidth: true
    spacing: 14

    Repeater {
        model: details.accountsModel
        delegate: AccountDetail {
            accountsModel: (parent as AccountDetails).accountsModel
        }
    }
}
