import QtQuick
import Quirn.Dashboards
import Quirn.List

// The dashboard that stands in for the list and reader while its smart
// mailbox is current, chosen by the mailbox's dashboard title. Each one is
// made anew when its mailbox is selected.
Item {
    id: root
    required property MainWindowState mainState
    readonly property string title: root.mainState.dashboardTitle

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
