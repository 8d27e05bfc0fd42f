import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// A message an answer cites; clicking anywhere on it opens the message.
Rectangle {
    id: row
    required property var modelData
    readonly property int number: row.modelData.number
    signal opened(int number)
    objectName: "source:" + number
    implicitHeight: content.implicitHeight + 18
    radius: 10
    color: Theme.cardFill

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 9
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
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
            name: row.modelData.name
            email: row.modelData.email
            size: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "sourceSubject"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.modelData.subject
                color: Theme.primary
                font.pixelSize: Theme.font(12.5)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.modelData.sender + " · " + row.modelData.day
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Text {
            textFormat: Text.PlainText
            text: Theme.glyph("arrow.up.right")
            color: Theme.tertiary
            font.pixelSize: Theme.font(10)
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.opened(row.number)
    }
}
