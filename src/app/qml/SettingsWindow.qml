import QtQuick
import QtQuick.Controls
import Quirn.Theme

// The settings window. Its tabs arrive in a later version; until then it
// names itself and says so.
ApplicationWindow {
    id: win
    objectName: "settings"
    title: "Settings"
    width: 620
    height: 420
    color: Theme.canvasColor
    palette.highlight: Theme.tint

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: "Settings"
            color: Theme.primary
            font.pixelSize: Theme.font(19)
            font.weight: Font.Bold
        }
        Text {
            objectName: "settingsPending"
            width: parent.width
            textFormat: Text.PlainText
            text: "Settings are not available yet."
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
            wrapMode: Text.Wrap
        }
    }
}
