import QtQuick
import Quirn.Theme
import Quirn.Sidebar

// The next meeting of the day: its title and countdown open its message,
// and "Join" opens its link when it has one at a known meeting service.
Rectangle {
    id: root
    required property TopBarState barState
    objectName: "nextMeetingChip"
    visible: root.barState.hasMeeting
    width: chipRow.implicitWidth + 14
    height: 30
    radius: height / 2
    color: Theme.primaryAt(0.06)

    Timer {
        interval: 60000
        running: true
        repeat: true
        onTriggered: root.barState.refresh()
    }

    Row {
        id: chipRow
        x: 10
        height: parent.height
        spacing: 8
        Item {
            objectName: "meetingOpen"
            anchors.verticalCenter: parent.verticalCenter
            width: openRow.implicitWidth
            height: openRow.implicitHeight
            Row {
                id: openRow
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: Theme.glyph("calendar")
                    color: Theme.accent
                    font.pixelSize: Theme.font(11.5)
                }
                Text {
                    objectName: "meetingSummary"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 220)
                    textFormat: Text.PlainText
                    text: root.barState.meetingSummary
                    color: Theme.primary
                    font.pixelSize: Theme.font(12.5)
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "meetingCountdown"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: root.barState.countdown
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12)
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.barState.openMeeting()
            }
        }
        Rectangle {
            id: joinButton
            objectName: "meetingJoin"
            visible: root.barState.canJoin
            anchors.verticalCenter: parent.verticalCenter
            width: joinText.implicitWidth + 24
            height: 24
            radius: height / 2
            color: Theme.accent
            transform: PressableStyle { scale: 0.95; pressed: joinArea.pressed; target: joinButton }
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
                id: joinArea
                anchors.fill: parent
                onClicked: root.barState.join()
            }
        }
    }
}
