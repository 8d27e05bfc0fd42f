import QtQuick
import QtQuick.Controls
import Quirn.Theme

// A setup sheet over its window: open while `shown`, closed by Escape, and
// drawn in the window's colours, light or dark (the style's own buttons and
// fields stay light on a dark sheet).
Popup {
    id: sheet
    property bool shown: false
    signal dismissed()
    parent: Overlay.overlay
    anchors.centerIn: parent
    padding: 0
    modal: true
    // Escape closes it, as every sheet of the window.
    closePolicy: Popup.CloseOnEscape
    onClosed: if (shown) dismissed()
    visible: shown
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
}
