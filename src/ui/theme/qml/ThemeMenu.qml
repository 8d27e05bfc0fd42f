import QtQuick
import QtQuick.Controls
import Quirn.Theme

// A menu in the window's colours, light or dark. A popup takes its parent's
// palette only when it is made, so a menu made before a change of look
// would keep the old look's face: its own bindings follow the theme.
Menu {
    palette.window: Theme.canvasColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.button: Qt.tint(Theme.canvasColor, Theme.cardFill)
    palette.buttonText: Theme.primary
    palette.highlight: Theme.tint
    palette.highlightedText: "white"
    // A hovered or pressed row: tints of the text, not the style's white.
    palette.light: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1)
    palette.midlight: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
    palette.mid: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)
}
