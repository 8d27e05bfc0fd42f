import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// One group of a settings tab: an optional header over a card of rows.
ColumnLayout {
    id: section
    property string title: ""
    default property alias rows: card.data
    Layout.fillWidth: true
    spacing: 6

    Text {
        visible: section.title !== ""
        textFormat: Text.PlainText
        text: section.title
        color: Theme.primary
        font.pixelSize: Theme.font(13)
        font.weight: Font.DemiBold
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 20
        radius: 8
        color: Theme.cardFill
        border.width: 1
        border.color: Theme.cardStroke
        ColumnLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }
}
