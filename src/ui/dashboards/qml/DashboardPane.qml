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

    Loader {
        id: view
        anchors.fill: parent
        sourceComponent: root.title === "Calendar" ? calendar
                       : root.title === "Daily Brief" ? brief : placeholder
    }
    Component {
        id: calendar
        CalendarView { mainState: root.mainState }
    }
    Component {
        id: brief
        BriefView { mainState: root.mainState }
    }
    Component {
        id: placeholder
        EmptyPane { objectName: "dashboard"; title: root.title; note: "This view is not available yet."; flat: true }
    }
}
