import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The eight provider tiles, four to a row; the chosen one is tinted.
GridLayout {
    id: grid
    required property AddAccountForm form
    columns: 4
    columnSpacing: 8
    rowSpacing: 8
    Repeater {
        model: grid.form.providerTitles
        delegate: Rectangle {
            id: tile
            required property string modelData
            required property int index
            readonly property AddAccountForm owner: (tile.parent as ProviderGrid).form
            readonly property bool chosen: owner.provider === index
            objectName: "providerTile:" + modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: 32
            radius: 8
            color: chosen ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : Theme.cardFill
            border.width: chosen ? 1 : 0
            border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.6)
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: tile.modelData
                color: Theme.primary
                font.pixelSize: Theme.font(12.5)
                font.weight: tile.chosen ? Font.DemiBold : Font.Normal
            }
            MouseArea {
                anchors.fill: parent
                onClicked: tile.owner.chooseTile(tile.index)
            }
        }
    }
}
