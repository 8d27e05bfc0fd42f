import QtQuick
import QtQuick.Controls

// The settings window. Its tabs arrive in a later version; until then it
// names itself and says so.
ApplicationWindow {
    id: win
    objectName: "settings"
    title: "Settings"
    width: 620
    height: 420
    color: shell.canvasColor
    palette.highlight: scene.tint

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: "Settings"
            color: theme.primary
            font.pixelSize: theme.font(19)
            font.weight: Font.Bold
        }
        Text {
            objectName: "settingsPending"
            width: parent.width
            textFormat: Text.PlainText
            text: "Settings are not available yet."
            color: theme.secondary
            font.pixelSize: theme.font(12)
            wrapMode: Text.Wrap
        }
    }
}
