import QtQuick

// The account form in a sheet of its own, made fresh each time it opens, so
// every opening starts from a new form.
SettingsSheet {
    id: sheet
    // The account to change; empty to add one.
    property string editingID: ""
    objectName: "sheet:Add Account"
    Loader {
        id: body
        active: sheet.shown
        sourceComponent: AddAccountView {}
        onLoaded: {
            const view = body.item as AddAccountView;
            view.editingID = sheet.editingID;
            view.done.connect(sheet.dismissed);
            view.cancelled.connect(sheet.dismissed);
        }
    }
}
