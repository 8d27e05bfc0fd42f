import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List
import Quirn.Sidebar
import Quirn.Thread

// The main window: top bar, account strip and sidebar down the left, and the
// main pane with the list and its reader; the toast floats at the bottom.
ApplicationWindow {
    id: win
    required property MainWindowState mainState
    required property SidebarState sidebarState
    objectName: "main"
    title: "Quirn"
    width: 1320
    height: 840
    minimumWidth: 980
    minimumHeight: 600
    visible: true
    color: Theme.railColor
    palette.highlight: Theme.tint
    menuBar: MailMenuBar { commands: win.mainState.commands }

    // A new text scale rebuilds the content so every scaled font is new.
    StateLoader {
        id: content
        anchors.fill: parent
        mainState: win.mainState
        sidebarState: win.sidebarState
        sourceComponent: windowContent
        // Buttons, fields and menus in the window's colours, light or dark: the
        // style's own stay light on the dark canvas. The faces are opaque, as
        // every style draws them over what lies behind.
        palette.window: Theme.canvasColor
        palette.windowText: Theme.primary
        palette.base: Theme.canvasColor
        palette.text: Theme.primary
        palette.button: Qt.tint(Theme.canvasColor, Theme.cardFill)
        palette.buttonText: Theme.primary
        palette.placeholderText: Theme.tertiary
        palette.highlight: Theme.tint
        palette.highlightedText: "white"
        // A hovered or pressed menu row and a pressed button: tints of the text
        // (read through `primary`, so they follow the look), not the style's
        // white under light text.
        palette.light: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1)
        palette.midlight: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
        palette.mid: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.3)
        property real scaleKey: Theme.textScale
        onScaleKeyChanged: { sourceComponent = null; sourceComponent = windowContent }
    }

    Component {
        id: windowContent
        Item {
            id: contentRoot
            Column {
                anchors.fill: parent
                TopBar {
                    id: topBar
                    barState: (contentRoot.parent as StateLoader).sidebarState.topBar
                    width: parent.width
                }
                Row {
                    width: parent.width
                    height: parent.height - topBar.height
                    AccountStrip {
                        id: strip
                        stripState: (contentRoot.parent as StateLoader).sidebarState.strip
                        height: parent.height
                    }
                    MailSidebar {
                        id: sidebar
                        sidebarState: (contentRoot.parent as StateLoader).sidebarState
                        height: parent.height
                    }
                    MainPane {
                        mainState: (contentRoot.parent as StateLoader).mainState
                        width: parent.width - strip.width - sidebar.width
                        height: parent.height
                    }
                }
            }
        }
    }

    // The tool tip that every item's ToolTip.text shows is one for the whole
    // program, made with the style's light face: it is given the theme's,
    // again on a change of look. (Set, not bound: a binding on the palette
    // it changes would loop.)
    function paintToolTip() {
        const tipPalette = content.ToolTip.toolTip.palette
        tipPalette.toolTipBase = Qt.tint(Theme.canvasColor, Theme.cardFill)
        tipPalette.toolTipText = Theme.primary
    }
    Component.onCompleted: paintToolTip()
    Connections {
        target: Theme
        function onAppearanceChanged() { win.paintToolTip() }
        function onColorsChanged() { win.paintToolTip() }
    }

    ToastView {
        mainState: win.mainState
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        z: 10
    }

    // The renderer of message bodies runs before the first message opens,
    // whatever the reader shows meanwhile.
    WarmMessageView { objectName: "warmMessageView" }

    Sheets { mainState: win.mainState }
    CommandPalette { paletteModel: win.sidebarState.palette }
}
