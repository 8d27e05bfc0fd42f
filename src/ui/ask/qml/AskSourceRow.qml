import QtQuick
import Quirn.Theme

// A message an answer cites; clicking anywhere on it opens the message.
// Placed by anchors, not layouts: a turn scrolled into view makes four of
// these at once, and their layouts' polish was much of that frame's work.
Rectangle {
    id: row
    // The listed source's fields (number, name, email, subject, sender, day);
    // null while the row has none.
    property var source: null
    readonly property int number: row.source ? row.source.number : 0
    signal opened(int number)
    objectName: "source:" + number
    implicitHeight: Math.max(badge.height, avatar.height, texts.height) + 18
    radius: 10
    color: Theme.cardFill

    Rectangle {
        id: badge
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        radius: 9
        color: Qt.rgba(Theme.violet.r, Theme.violet.g, Theme.violet.b, 0.14)
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: String(row.number)
            color: Theme.violet
            font.pixelSize: Theme.font(10.5)
            font.bold: true
        }
    }
    Avatar {
        id: avatar
        x: badge.x + badge.width + 10
        anchors.verticalCenter: parent.verticalCenter
        name: row.source ? row.source.name : ""
        email: row.source ? row.source.email : ""
        size: 22
    }
    Item {
        id: texts
        x: avatar.x + avatar.width + 10
        width: Math.max(0, arrow.x - 10 - x)
        height: subject.height + 1 + detail.height
        anchors.verticalCenter: parent.verticalCenter
        Text {
            id: subject
            objectName: "sourceSubject"
            width: parent.width
            textFormat: Text.PlainText
            text: row.source ? row.source.subject : ""
            color: Theme.primary
            font.pixelSize: Theme.font(12.5)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: detail
            y: subject.height + 1
            width: parent.width
            textFormat: Text.PlainText
            text: row.source ? row.source.sender + " · " + row.source.day : ""
            color: Theme.secondary
            font.pixelSize: Theme.font(11.5)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Text {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: Theme.glyph("arrow.up.right")
        color: Theme.tertiary
        font.pixelSize: Theme.font(10)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.opened(row.number)
    }
}
