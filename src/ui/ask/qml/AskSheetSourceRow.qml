import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// One cited message on the Ask sheet, on one line; clicking opens it.
Item {
    id: source
    required property var modelData
    signal opened(int number)
    objectName: "sheetSource:" + source.modelData.number
    implicitHeight: sourceLine.implicitHeight + 6
    RowLayout {
        id: sourceLine
        anchors.fill: parent
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: "[" + source.modelData.number + "]"
            color: Theme.violet
            font.family: "monospace"
            font.weight: Font.DemiBold
            font.pixelSize: Theme.font(11)
        }
        Text {
            textFormat: Text.PlainText
            text: source.modelData.sender
            color: Theme.primary
            font.weight: Font.Medium
            font.pixelSize: Theme.font(12)
        }
        Text {
            objectName: "sheetSourceSubject"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: source.modelData.subject
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            text: source.modelData.day
            color: Theme.tertiary
            font.pixelSize: Theme.font(11)
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: source.opened(source.modelData.number)
    }
}
