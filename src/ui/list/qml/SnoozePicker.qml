import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// Snoozes the targeted messages until a preset moment (a click or its digit)
// or a chosen date and time.
Popup {
    id: sheet
    required property MainWindowState mainState
    objectName: "snoozePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360
    padding: 18
    modal: true
    focus: true
    visible: picker.shown
    onAboutToShow: picker.prepare()
    onClosed: picker.closed()
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }
    SnoozePickerModel { id: picker; mainState: sheet.mainState }

    FocusScope {
        focus: true
        width: sheet.availableWidth
        implicitHeight: column.implicitHeight
        Keys.onPressed: (event) => {
            if (event.modifiers === Qt.NoModifier && event.key >= Qt.Key_1 && event.key <= Qt.Key_9)
                event.accepted = picker.chooseDigit(event.key - Qt.Key_0)
        }
        Column {
            id: column
            width: parent.width
            spacing: 10
            Text {
                textFormat: Text.PlainText
                text: "Snooze until\u2026"
                color: Theme.primary
                font.pixelSize: Theme.font(15)
                font.weight: Font.Bold
            }
            Item {
                width: column.width
                height: presetRows.height
                Column {
                    id: presetRows
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: picker.presets
                        Rectangle {
                            id: preset
                            required property var modelData
                            objectName: "snoozePreset"
                            width: (preset.parent as Column).width
                            height: 34
                            radius: 9
                            color: Theme.cardFill
                            Text {
                                x: 10
                                width: 22
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: Theme.glyph(preset.modelData.symbol)
                                color: Theme.purple
                                font.pixelSize: Theme.font(13)
                            }
                            Text {
                                objectName: "presetTitle"
                                x: 36
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: preset.modelData.title
                                color: Theme.primary
                                font.pixelSize: Theme.font(13)
                                font.weight: Font.Medium
                            }
                            Row {
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                Text {
                                    objectName: "presetWhen"
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: preset.modelData.when
                                    color: Theme.secondary
                                    font.pixelSize: Theme.font(12)
                                }
                                KeyCap { objectName: "presetDigit"; anchors.verticalCenter: parent.verticalCenter; key: String(preset.modelData.digit) }
                            }
                        }
                    }
                }
                // One area over all rows: a row of 34 points, then 10 of gap.
                MouseArea {
                    anchors.fill: parent
                    onClicked: (mouse) => {
                        if (mouse.y % 44 < 34) picker.chooseDigit(Math.floor(mouse.y / 44) + 1)
                    }
                }
            }
            Rectangle { width: column.width; height: 1; color: Theme.cardStroke }
            // The custom moment: a day of the month shown, an hour and a
            // minute; never before now.
            Row {
                spacing: 8
                TextButton { text: "\u2039"; onClicked: grid.shift(-1) }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 150
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: Qt.locale().standaloneMonthName(grid.month) + " " + grid.year
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                    font.weight: Font.DemiBold
                }
                TextButton { text: "\u203A"; onClicked: grid.shift(1) }
            }
            MonthGrid {
                id: grid
                objectName: "snoozeMonth"
                width: column.width
                month: picker.customMonth
                year: picker.customYear
                property int chosenDay: picker.customDay
                property int chosenMonth: picker.customMonth
                property int chosenYear: picker.customYear
                function shift(step) {
                    const m = grid.month + step
                    grid.year = grid.year + Math.floor(m / 12)
                    grid.month = (m % 12 + 12) % 12
                }
                delegate: Text {
                    id: day
                    required property var model
                    readonly property MonthGrid grid: day.parent.parent as MonthGrid
                    readonly property bool chosen: day.model.day === day.grid.chosenDay && day.model.month === day.grid.chosenMonth
                                                   && day.model.year === day.grid.chosenYear
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    opacity: day.model.month === day.grid.month ? 1 : 0.35
                    textFormat: Text.PlainText
                    text: day.model.day
                    color: day.chosen ? Theme.tint : Theme.primary
                    font.pixelSize: Theme.font(12)
                    font.weight: day.chosen ? Font.Bold : Font.Normal
                }
                onClicked: (date) => picker.setCustomDay(date)
            }
            Row {
                spacing: 8
                Tumbler {
                    id: hours
                    objectName: "snoozeHour"
                    height: 80
                    model: 24
                    palette.text: Theme.primary
                    palette.windowText: Theme.primary
                    visibleItemCount: 3
                    currentIndex: picker.customHour
                    onMovingChanged: if (!moving) picker.setCustomTime(hours.currentIndex, minutes.currentIndex)
                }
                Tumbler {
                    id: minutes
                    objectName: "snoozeMinute"
                    height: 80
                    model: 60
                    palette.text: Theme.primary
                    palette.windowText: Theme.primary
                    visibleItemCount: 3
                    currentIndex: picker.customMinute
                    onMovingChanged: if (!moving) picker.setCustomTime(hours.currentIndex, minutes.currentIndex)
                }
                Item { width: column.width - hours.width - minutes.width - snoozeButton.width - 24; height: 1 }
                Button {
                    id: snoozeButton
                    objectName: "snoozeCustom"
                    anchors.verticalCenter: parent.verticalCenter
                    highlighted: true
                    text: "Snooze"
                    onClicked: picker.chooseCustom()
                }
            }
        }
    }
}
