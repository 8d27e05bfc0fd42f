import QtQuick
import QtQuick.Controls
import Quirn.Theme

// A compose request as received. Writing and sending arrive in a later
// version; this window only shows the request, every field of it, as text.
Window {
    id: win
    objectName: "compose"
    property string recipients: ""
    property string cc: ""
    property string bcc: ""
    property string subject: ""
    property string body: ""
    title: "New Message"
    width: 560
    height: 420
    visible: true
    color: Theme.canvasColor
    Column {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 10
        Text { objectName: "composeTo"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: "To: " + win.recipients; color: Theme.primary; font.pixelSize: Theme.font(13) }
        Text { objectName: "composeCc"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: "Cc: " + win.cc; color: Theme.primary; font.pixelSize: Theme.font(13) }
        Text { objectName: "composeBcc"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: "Bcc: " + win.bcc; color: Theme.primary; font.pixelSize: Theme.font(13) }
        Text { objectName: "composeSubject"; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: "Subject: " + win.subject; color: Theme.primary; font.pixelSize: Theme.font(13) }
        ScrollView {
            width: parent.width
            height: 160
            clip: true
            Text { objectName: "composeBody"; width: win.width - 36; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: win.body; color: Theme.primary; font.pixelSize: Theme.font(13) }
        }
        Text { textFormat: Text.PlainText; text: "Writing mail is not available yet."; color: Theme.secondary; font.pixelSize: Theme.font(12) }
        Button { text: "Close"; onClicked: win.close() }
    }
}
