import QtQuick
import Quirn.Theme

// A pinned person in the tray popover: avatar with the unread badge, and the
// short name; a click opens their mailbox in the main window.
Item {
    id: pin
    required property string name
    required property string address
    required property string shortName
    required property int unread
    signal opened(string address)
    objectName: "pin-" + pin.address
    width: 48
    height: pinColumn.height
    Column {
        id: pinColumn
        spacing: 3
        width: 48
        Avatar {
            anchors.horizontalCenter: parent.horizontalCenter
            name: pin.name
            email: pin.address
            size: 34
            Rectangle {
                objectName: "pinBadge"
                visible: pin.unread >= 1
                x: parent.width - width / 2 + 4
                y: -3
                height: badgeText.implicitHeight + 2
                width: badgeText.implicitWidth + 8
                radius: height / 2
                color: "#E5484D"
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: pin.unread
                    color: "white"
                    font.pixelSize: Theme.font(9)
                    font.weight: Font.Bold
                }
            }
        }
        Text {
            width: 48
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: pin.shortName
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.primary
            font.pixelSize: Theme.font(10)
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: pin.opened(pin.address)
    }
}
