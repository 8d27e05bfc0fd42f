import QtQuick
import Quirn.Theme
import Quirn.List

// One of today's meetings: its time and summary, tinted while live, with
// Join while it is live and has a web link.
Rectangle {
    id: card
    required property int index
    required property var modelData
    readonly property GreetingModel greeting: card.parent ? (card.parent as MeetingStrip).greeting : null
    readonly property color blue: card.greeting ? card.greeting.blue : "transparent"
    objectName: "meetingCard"
    readonly property bool live: card.modelData.live
    width: Math.min(content.implicitWidth + 20, 260)
    height: content.implicitHeight + 14
    radius: 10
    color: card.live ? Qt.rgba(card.blue.r, card.blue.g, card.blue.b, 0.12) : Theme.primaryAt(0.05)
    MouseArea {
        anchors.fill: parent
        onClicked: card.greeting.open(card.index)
    }
    Row {
        id: content
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Rectangle { width: 3; height: texts.height; radius: 2; color: card.blue }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(Math.max(timeText.implicitWidth, summaryText.implicitWidth), 260 - 20 - 13 - (join.visible ? join.width + 10 : 0))
            spacing: 1
            Text {
                id: timeText
                objectName: "meetingTime"
                textFormat: Text.PlainText
                text: card.modelData.timeText
                color: card.live ? card.blue : Theme.secondary
                font.pixelSize: Theme.font(11)
            }
            Text {
                id: summaryText
                objectName: "meetingSummary"
                width: parent.width
                textFormat: Text.PlainText
                text: card.modelData.summary
                color: Theme.primary
                font.pixelSize: Theme.font(12.5)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            id: join
            objectName: "meetingJoin"
            visible: card.modelData.joinable
            anchors.verticalCenter: parent.verticalCenter
            width: joinText.implicitWidth + 24
            height: 24
            radius: 12
            color: Theme.accent
            Text {
                id: joinText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: "Join"
                color: "white"
                font.pixelSize: Theme.font(12)
                font.weight: Font.DemiBold
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.greeting.join(card.index)
            }
        }
    }
}
