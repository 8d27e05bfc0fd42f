import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// The send time picked freely: a day of a month grid (none before today)
// and hours and minutes. The time kept between openings is the last picked.
Dialog {
    id: sheet
    objectName: "sendLaterSheet"
    modal: true
    width: 340
    padding: 20
    // Created on first use: an hour from then.
    property date customDate: new Date(Date.now() + 3600 * 1000)
    property date openedAt: new Date()
    property int shownMonth: customDate.getMonth()
    property int shownYear: customDate.getFullYear()
    signal scheduled(date when)

    onAboutToShow: {
        openedAt = new Date();
        if (customDate < openedAt) customDate = new Date(openedAt.getTime() + 3600 * 1000);
        shownMonth = customDate.getMonth();
        shownYear = customDate.getFullYear();
        hours.currentIndex = customDate.getHours();
        minutes.currentIndex = customDate.getMinutes();
    }

    function picked(day: date): date {
        const d = new Date(day.getFullYear(), day.getMonth(), day.getDate(), hours.currentIndex, minutes.currentIndex);
        return d < sheet.openedAt ? sheet.openedAt : d;
    }

    function startOfDay(d: date): date {
        return new Date(d.getFullYear(), d.getMonth(), d.getDate());
    }

    background: Rectangle { color: Theme.canvasColor; radius: 10; border.color: Theme.cardStroke }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14
        Text {
            textFormat: Text.PlainText
            text: "Send later"
            color: Theme.primary
            font.pixelSize: Theme.font(15)
            font.weight: Font.DemiBold
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                text: "‹"
                flat: true
                onClicked: {
                    if (sheet.shownMonth === 0) { sheet.shownMonth = 11; sheet.shownYear -= 1; }
                    else sheet.shownMonth -= 1;
                }
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: Qt.locale().standaloneMonthName(sheet.shownMonth) + " " + sheet.shownYear
                color: Theme.primary
                font.pixelSize: Theme.font(13)
            }
            Button {
                text: "›"
                flat: true
                onClicked: {
                    if (sheet.shownMonth === 11) { sheet.shownMonth = 0; sheet.shownYear += 1; }
                    else sheet.shownMonth += 1;
                }
            }
        }
        MonthGrid {
            id: grid
            objectName: "sendLaterMonth"
            Layout.fillWidth: true
            month: sheet.shownMonth
            year: sheet.shownYear
            delegate: Text {
                id: dayCell
                required property var model
                readonly property bool past: dayCell.model.date < sheet.startOfDay(sheet.openedAt)
                readonly property bool chosen: dayCell.model.date.getTime() === sheet.startOfDay(sheet.customDate).getTime()
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: dayCell.model.day
                opacity: dayCell.model.month === grid.month ? 1 : 0.35
                color: dayCell.past ? Theme.tertiary : dayCell.chosen ? Theme.accent : Theme.primary
                font.pixelSize: Theme.font(12.5)
                font.weight: dayCell.chosen ? Font.Bold : Font.Normal
            }
            onClicked: (day) => {
                if (day >= sheet.startOfDay(sheet.openedAt)) sheet.customDate = sheet.picked(day);
            }
        }
        RowLayout {
            spacing: 4
            Tumbler {
                id: hours
                objectName: "sendLaterHours"
                model: 24
                visibleItemCount: 3
                implicitHeight: 90
                onCurrentIndexChanged: sheet.customDate = sheet.picked(sheet.customDate)
            }
            Text { textFormat: Text.PlainText; text: ":"; color: Theme.primary; font.pixelSize: Theme.font(14) }
            Tumbler {
                id: minutes
                objectName: "sendLaterMinutes"
                model: 60
                visibleItemCount: 3
                implicitHeight: 90
                onCurrentIndexChanged: sheet.customDate = sheet.picked(sheet.customDate)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button { text: "Cancel"; onClicked: sheet.close() }
            Button {
                objectName: "sendLaterSchedule"
                text: "Schedule"
                highlighted: true
                onClicked: {
                    sheet.close();
                    sheet.scheduled(sheet.picked(sheet.customDate));
                }
            }
        }
    }
}
