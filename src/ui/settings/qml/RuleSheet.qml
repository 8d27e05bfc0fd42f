import QtQuick

// The rule editor in a sheet: open while `shown`, starting from the main
// window's draft (or the stored rule named by `ruleID`) each time.
SettingsSheet {
    id: sheet
    // A stored rule to edit; empty: the main window's draft.
    property string ruleID: ""
    objectName: "sheet:Rule"
    Loader {
        id: body
        active: sheet.shown
        sourceComponent: RuleEditor {}
        onLoaded: {
            const editor = body.item as RuleEditor;
            if (sheet.ruleID.length > 0)
                editor.formModel.loadStored(sheet.ruleID);
            else
                editor.formModel.loadDraft();
            editor.closed.connect(sheet.dismissed);
        }
    }
}
