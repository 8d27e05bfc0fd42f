import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Dashboards
import Quirn.List

// Meetings from invitations in the mail: the month grid on the left, the
// day list from the selected day on to its right.
Item {
    id: root
    objectName: "calendarView"
    required property MainWindowState mainState
    readonly property CalendarModel model: calendarModel
    CalendarModel { id: calendarModel; mainState: root.mainState }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            ColumnLayout {
                spacing: 2
                Text { textFormat: Text.PlainText; text: "Calendar"; color: Theme.primary; font.pixelSize: Theme.font(19); font.weight: Font.Bold }
                Text { textFormat: Text.PlainText; text: "Meetings from invitations in your mail"; color: Theme.secondary; font.pixelSize: Theme.font(11.5) }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "todayButton"
                text: "Today"
                font.pixelSize: Theme.font(11.5)
                onClicked: calendarModel.goToToday()
            }
            RefreshButton {
                syncing: root.mainState.refreshing
                onRefresh: root.mainState.refreshMail()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            spacing: 26
            MonthGrid {
                model: calendarModel
                // A layout fills its row unless told otherwise.
                Layout.fillWidth: false
                Layout.preferredWidth: 236
                Layout.maximumWidth: 236
                Layout.alignment: Qt.AlignTop
            }
            DayList {
                model: calendarModel
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
