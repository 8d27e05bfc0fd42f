import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Dashboards

// Every meeting that has not ended before the selected day, under its day's
// title; the sleepy mascot when there is none.
Flickable {
    id: root
    required property CalendarModel model
    objectName: "dayList"
    clip: true
    contentWidth: width
    contentHeight: column.height + 24
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    DayColumn {
        id: column
        width: root.width
        model: root.model

        Column {
            objectName: "calendarEmpty"
            visible: root.model.groups.length === 0
            width: parent.width
            topPadding: 60
            spacing: 10
            QuirnMascot {
                objectName: "calendarMascot"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 90
                mood: "sleepy"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: "No meetings from this day on"
                color: Theme.primary
                font.pixelSize: Theme.font(14)
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: "Invitations you get by email show up here, so you can answer them in one click."
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
            }
        }

        Repeater {
            model: root.model.groups
            delegate: Column {
                id: group
                required property var modelData
                readonly property CalendarModel calendar: group.parent ? (group.parent as DayColumn).model : null
                width: parent ? parent.width : 0
                Text {
                    objectName: "dayTitle"
                    topPadding: 14
                    bottomPadding: 6
                    textFormat: Text.PlainText
                    text: group.modelData.title
                    color: group.modelData.today ? Theme.accent : Theme.secondary
                    font.pixelSize: Theme.font(12.5)
                    font.weight: Font.DemiBold
                }
                DayColumn {
                    width: group.width
                    model: group.calendar
                    Repeater {
                        model: group.modelData.rows
                        delegate: EventRow {
                            required property var modelData
                            width: parent ? parent.width : 0
                            row: modelData
                        }
                    }
                }
            }
        }
    }
}
