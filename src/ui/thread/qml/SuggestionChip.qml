import QtQuick
import Quirn.Theme

// A violet capsule of a sparkle and a one-line label: an AI suggestion or
// a rewrite of the typed reply.
Rectangle {
    id: chip

    property string label

    signal clicked

    implicitWidth: Math.min(row.implicitWidth + 20, 280)
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: Qt.alpha(Theme.violet, 0.12)
    border.width: 1
    border.color: Qt.alpha(Theme.violet, 0.18)
    opacity: enabled ? 1 : 0.5

    Row {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, chip.width - 20)
        spacing: 5
        Text {
            id: spark
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: Theme.glyph("sparkles")
            color: Theme.violet
            font.pixelSize: Theme.font(10.5)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 280 - 20 - spark.width - 5)
            textFormat: Text.PlainText
            text: chip.label
            color: Theme.violet
            font.pixelSize: Theme.font(12)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: chip.enabled
        onClicked: chip.clicked()
    }
}
