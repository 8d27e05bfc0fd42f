import QtQuick
import Quirn.Theme

// A pane whose view arrives in a later version: its title and, when given, a
// line saying so. It offers no controls.
Rectangle {
    id: root
    property string title: ""
    property string note: ""
    property bool flat: false
    property bool vertical: false
    color: flat ? "transparent" : Theme.cardFill
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6
        visible: !root.vertical
        Text {
            objectName: "paneTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: root.title
            color: Theme.primary
            font.pixelSize: Theme.font(13.5)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            objectName: "paneNote"
            width: parent.width
            visible: root.note.length > 0
            textFormat: Text.PlainText
            text: root.note
            color: Theme.secondary
            font.pixelSize: Theme.font(11.5)
            wrapMode: Text.WordWrap
        }
    }
    Text {
        visible: root.vertical
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        rotation: -90
        textFormat: Text.PlainText
        text: root.title
        color: Theme.tertiary
        font.pixelSize: Theme.font(11)
    }
}
