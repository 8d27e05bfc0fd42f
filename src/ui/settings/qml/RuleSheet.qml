import QtQuick
import QtQuick.Controls
import Quirn.Theme

// The rule editor in a sheet: open while `shown`, starting from the main
// window's draft (or the stored rule named by `ruleID`) each time.
Popup {
    id: sheet
    property bool shown: false
    // A stored rule to edit; empty: the main window's draft.
    property string ruleID: ""
    signal dismissed()
    objectName: "sheet:Rule"
    parent: Overlay.overlay
    anchors.centerIn: parent
    padding: 0
    modal: true
    // Escape closes it, as every sheet of the window.
    closePolicy: Popup.CloseOnEscape
    onClosed: if (shown) dismissed()
    visible: shown
    // Buttons and fields in the window's colours, light or dark: the style's
    // own stay light on the dark sheet.
    palette.window: Theme.canvasColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.button: Theme.cardFill
    palette.buttonText: Theme.primary
    palette.placeholderText: Theme.tertiary
    palette.highlight: Theme.tint
    palette.highlightedText: "white"
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }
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
