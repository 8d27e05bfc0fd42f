import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.SettingsViews

// The rows of the Accounts tab, in the list's order, then "Add Account…".
ColumnLayout {
    id: list
    required property AccountsSettingsModel accountsModel
    signal editAsked(string id)
    signal removeAsked(string id, string email)
    signal addAsked()
    Layout.fillWidth: true
    spacing: 4

    Repeater {
        id: rows
        model: list.accountsModel
        delegate: AccountRow {
            onToggled: (id, on) => (parent as AccountsList).accountsModel.setEnabled(id, on)
            onEditAsked: id => (parent as AccountsList).editAsked(id)
            onRemoveAsked: (id, email) => (parent as AccountsList).removeAsked(id, email)
            onDragged: (from, sceneY) => (parent as AccountsList).drop(from, sceneY)
        }
    }
    Button {
        objectName: "addAccountButton"
        text: "Add Account…"
        onClicked: list.addAsked()
    }

    // The row under the pointer where the drag ended takes the dragged one's
    // place; past the last row it goes to the end.
    function drop(from: int, sceneY: real) {
        let to = list.accountsModel.count;
        for (let i = 0; i < rows.count; ++i) {
            const item = rows.itemAt(i);
            const top = item.mapToItem(null, 0, 0).y;
            if (sceneY < top + item.height) {
                to = i;
                break;
            }
        }
        if (to > from) to += 1;
        list.accountsModel.move(from, to);
    }
}
