import QtQuick
import Quirn.Theme

// Fifty avatars of one address, in two letter cases, and one stranger.
Item {
    width: 600
    height: 400
    Flow {
        anchors.fill: parent
        Repeater {
            model: 50
            Avatar {
                required property int index
                objectName: "bea"
                name: "Bea"
                email: index % 2 ? "bea@example.org" : "BEA@EXAMPLE.ORG"
                size: 30
            }
        }
        Avatar { objectName: "stranger"; name: "Stranger"; email: "stranger@example.net"; size: 30 }
    }
}
