import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Dashboards

// One meeting: its times, a bar (accent while live), title, organizer and
// place, its state, and Join or Open Email at the end.
Item {
    id: root
    required property var row
    readonly property CalendarModel model: root.parent ? (root.parent as DayColumn).model : null
    objectName: "eventRow"
    implicitHeight: line.implicitHeight + 20
    opacity: root.row.ended ? 0.7 : 1

    component AnswerPill: Rectangle {
        id: pill
        property string label
        property bool selected
        signal chosen()
        implicitWidth: pillText.implicitWidth + 20
        implicitHeight: 22
        radius: 11
        color: pill.selected ? Theme.accent : Theme.primaryAt(0.07)
        Text {
            id: pillText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: pill.label
            color: pill.selected ? "white" : Theme.primary
            font.pixelSize: Theme.font(11.5)
            font.weight: pill.selected ? Font.DemiBold : Font.Normal
        }
        MouseArea {
            anchors.fill: parent
            onClicked: pill.chosen()
        }
    }

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10
        spacing: 14
        Column {
            Layout.preferredWidth: 70
            Layout.alignment: Qt.AlignTop
            spacing: 1
            Text {
                objectName: "eventStart"
                width: 70
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
                text: root.row.startText
                color: Theme.primary
                font.pixelSize: Theme.font(12)
                font.weight: Font.Medium
            }
            Text {
                visible: !root.row.allDay
                width: 70
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
                text: root.row.endText
                color: Theme.tertiary
                font.pixelSize: Theme.font(11)
            }
        }
        Rectangle {
            objectName: "eventBar"
            Layout.preferredWidth: 3
            Layout.fillHeight: true
            radius: 2
            color: root.row.live ? Theme.accent : root.model ? Qt.rgba(root.model.blue.r, root.model.blue.g, root.model.blue.b, root.row.ended ? 0.3 : 0.8) : "transparent"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "eventTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: root.row.summary
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
                font.weight: Font.DemiBold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                MouseArea { anchors.fill: parent; onClicked: if (root.model) root.model.openMessage(root.row.index) }
            }
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                textFormat: Text.PlainText
                text: root.row.subline
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
                elide: Text.ElideRight
            }
            Text {
                objectName: "eventStatus"
                visible: text.length > 0
                textFormat: Text.PlainText
                text: root.row.ended ? "\u2713 " + root.row.endedText : !root.row.organizer ? "No reply needed" : ""
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
            }
            Row {
                objectName: "goingRow"
                visible: !root.row.ended && root.row.organizer
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: "Going?"
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11.5)
                }
                AnswerPill {
                    objectName: "goingYes"
                    label: "Yes"
                    selected: root.row.answer === "ACCEPTED"
                    onChosen: if (root.model) root.model.answer(root.row.index, "ACCEPTED")
                }
                AnswerPill {
                    objectName: "goingMaybe"
                    label: "Maybe"
                    selected: root.row.answer === "TENTATIVE"
                    onChosen: if (root.model) root.model.answer(root.row.index, "TENTATIVE")
                }
                AnswerPill {
                    objectName: "goingNo"
                    label: "No"
                    selected: root.row.answer === "DECLINED"
                    onChosen: if (root.model) root.model.answer(root.row.index, "DECLINED")
                }
            }
        }
        Item { Layout.preferredWidth: 8 }
        Text {
            objectName: "openEmail"
            visible: root.row.ended
            Layout.alignment: Qt.AlignTop
            textFormat: Text.PlainText
            text: "Open Email"
            color: Theme.accent
            font.pixelSize: Theme.font(12)
            MouseArea { anchors.fill: parent; onClicked: if (root.model) root.model.openMessage(root.row.index) }
        }
        Rectangle {
            objectName: "joinButton"
            visible: !root.row.ended && root.row.joinable
            Layout.alignment: Qt.AlignTop
            implicitWidth: joinText.implicitWidth + 28
            implicitHeight: 26
            radius: 13
            color: root.row.live ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
            Text {
                id: joinText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: "Join"
                color: root.row.live ? "white" : Theme.accent
                font.pixelSize: Theme.font(12)
                font.weight: Font.DemiBold
            }
            MouseArea { anchors.fill: parent; onClicked: if (root.model) root.model.join(root.row.index) }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.cardStroke
        opacity: 0.5
    }
}
