import QtQuick
import QtQuick.Controls
import Quirn.Theme

// The first run in a sheet, made fresh (welcome page, no test sent) each
// time it opens.
Popup {
    id: sheet
    property bool shown: false
    signal dismissed()
    objectName: "sheet:Welcome to Quirn"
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
        sourceComponent: OnboardingView {}
        onLoaded: (body.item as OnboardingView).finished.connect(sheet.dismissed)
    }
}
