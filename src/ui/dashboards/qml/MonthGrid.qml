import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Dashboards

// The month shown: its title with the chevrons, the weekday row from the
// locale's first weekday, and one cell per day with a dot under busy days.
ColumnLayout {
    id: root
    required property CalendarModel model
    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "monthTitle"
            textFormat: Text.PlainText
            text: root.model.monthTitle
            color: Theme.primary
            font.pixelSize: Theme.font(13.5)
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "previousMonth"
            textFormat: Text.PlainText
            text: "\u2039"
            color: Theme.secondary
            font.pixelSize: 18
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: root.model.shift(-1) }
        }
        Text {
            objectName: "nextMonth"
            Layout.leftMargin: 8
            textFormat: Text.PlainText
            text: "\u203A"
            color: Theme.secondary
            font.pixelSize: 18
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: root.model.shift(1) }
        }
    }
    GridLayout {
        id: grid
        objectName: "monthGrid"
        Layout.fillWidth: true
        columns: 7
        columnSpacing: 2
        rowSpacing: 4
        Repeater {
            model: root.model.weekdays
            delegate: Text {
                required property string modelData
                objectName: "weekdaySymbol"
                Layout.fillWidth: true
                Layout.minimumWidth: 10
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: modelData
                color: Theme.tertiary
                font.pixelSize: Theme.font(10.5)
                font.weight: Font.Medium
            }
        }
        Repeater {
            model: root.model.cells
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                objectName: cell.modelData.blank ? "blankCell" : "dayCell"
                // The grid's owner: the month grid whose model the cell acts on.
                readonly property CalendarModel calendar: cell.parent && cell.parent.parent ? (cell.parent.parent as MonthGrid).model : null
                readonly property bool selected: !cell.modelData.blank && cell.modelData.selected
                readonly property bool today: !cell.modelData.blank && cell.modelData.today
                Layout.fillWidth: true
                Layout.minimumWidth: 10
                implicitHeight: 32
                Column {
                    visible: !cell.modelData.blank
                    anchors.centerIn: parent
                    spacing: 2
                    Rectangle {
                        width: 26
                        height: 26
                        radius: 13
                        color: cell.selected ? Theme.accent : "transparent"
                        Text {
                            objectName: "dayNumber"
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: cell.modelData.blank ? "" : String(cell.modelData.day)
                            color: cell.selected ? "white" : cell.today ? Theme.accent : Theme.primary
                            font.pixelSize: Theme.font(12)
                            font.bold: cell.selected || cell.today
                        }
                    }
                    Rectangle {
                        objectName: "busyDot"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 4
                        height: 4
                        radius: 2
                        color: !cell.modelData.blank && cell.modelData.busy && cell.calendar ? cell.calendar.blue : "transparent"
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !cell.modelData.blank
                    onClicked: if (cell.calendar) cell.calendar.selectCell(cell.index)
                }
            }
        }
    }
}
