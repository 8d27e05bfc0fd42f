import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// One account found on this computer: its avatar, address and provider.
Rectangle {
    id: chip
    required property var modelData
    signal chosen(string email, string kind)
    objectName: "importChip:" + modelData.email
    implicitWidth: content.implicitWidth + 18
    implicitHeight: content.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Avatar { email: chip.modelData.email; size: 18 }
        Text { textFormat: Text.PlainText; text: chip.modelData.email; color: Theme.primary; font.pixelSize: Theme.font(12) }
        Text { textFormat: Text.PlainText; text: chip.modelData.providerName; color: Theme.secondary; font.pixelSize: Theme.font(10.5) }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.chosen(chip.modelData.email, chip.modelData.kind)
    }
}
