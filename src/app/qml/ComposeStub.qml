import QtQuick
import QtQuick.Controls

// A compose request as received. Writing and sending arrive in a later
// version; this window only shows the request, as text.
Window {
    id: win
    objectName: "compose"
    property string recipients: ""
    property string subject: ""
    title: "New Message"
    width: 560
    height: 260
    visible: true
    color: shell.canvasColor
    Column {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 10
        Text { textFormat: Text.PlainText; text: "To: " + win.recipients; color: theme.primary; font.pixelSize: theme.font(13) }
        Text { textFormat: Text.PlainText; text: "Subject: " + win.subject; color: theme.primary; font.pixelSize: theme.font(13) }
        Text { textFormat: Text.PlainText; text: "Writing mail is not available yet."; color: theme.secondary; font.pixelSize: theme.font(12) }
        Button { text: "Close"; onClicked: win.close() }
    }
}
