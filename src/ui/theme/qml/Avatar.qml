import QtQuick

// A circle in the address's colour with its initials.
Item {
    id: root
    property string name: ""
    property string email: ""
    property real size: 34
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(theme.avatarColor(root.email), 1.12) }
            GradientStop { position: 1.0; color: theme.avatarColor(root.email) }
        }
    }
    Text {
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: theme.initials(root.name.length > 0 ? root.name : root.email)
        color: "white"
        font.pixelSize: theme.font(0.4 * root.size)
        font.weight: Font.DemiBold
    }
}
