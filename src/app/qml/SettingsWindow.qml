import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.SettingsViews

// The settings window. Its tabs arrive in a later version; until then it
// shows the rules and blocked senders and says so.
ApplicationWindow {
    id: win
    objectName: "settings"
    title: "Settings"
    width: 620
    height: 640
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
            text: "Settings other than rules and blocked senders are not available yet."
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
            wrapMode: Text.Wrap
        }
        ScrollView {
            width: parent.width
            height: parent.height - 70
            clip: true
            RulesSettings { width: 560 }
        }
    }
}
