import QtQuick
import Quirn.Theme
import Quirn.Dashboards
import Quirn.List

// The dashboard that stands in for the list and reader while its smart
// mailbox is current, chosen by the mailbox's dashboard title. Each one is
// made anew when its mailbox is selected.
Item {
    id: root
    required property MainWindowState mainState
    readonly property string title: root.mainState.dashboardTitle
    // The controls of every dashboard in the window's colours, light or dark:
    // the style's own are light grey, blocks of it on a dark canvas.
    palette.window: Theme.canvasColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.placeholderText: Theme.tertiary
    palette.button: Theme.primaryAt(0.08)
    palette.buttonText: Theme.primary
    palette.mid: Theme.primaryAt(0.3)
    palette.midlight: Theme.primaryAt(0.14)
    palette.light: Theme.primaryAt(0.1)
    palette.dark: Theme.accent
    palette.brightText: "white"
    palette.highlightedText: "white"

    StateLoader {
        id: view
        anchors.fill: parent
        mainState: root.mainState
        sourceComponent: root.title === "Calendar" ? calendar
                       : root.title === "Daily Brief" ? brief
                       : root.title === "Clean Up" ? cleanup
                       : root.title === "Attachments" ? attachments : placeholder
    }
    Component {
        id: calendar
        CalendarView { id: cal; mainState: (cal.parent as StateLoader).mainState }
    }
    Component {
        id: brief
        BriefView { id: brf; mainState: (brf.parent as StateLoader).mainState }
    }
    Component {
        id: cleanup
        CleanupView {}
    }
    Component {
        id: attachments
        AttachmentsView {}
    }
    Component {
        id: placeholder
        EmptyPane { id: pane; objectName: "dashboard"; title: (pane.parent as StateLoader).mainState.dashboardTitle; note: "This view is not available yet."; flat: true }
    }
}
