import QtQuick
import Quirn.Theme

// One mascot on a plain canvas, for the mascot's view tests.
Rectangle {
    id: stage
    property string mood: "idle"
    property bool animated: true
    width: 160
    height: 160
    color: "#f7f7f8"
    QuirnMascot {
        objectName: "mascot"
        anchors.centerIn: parent
        size: 140
        mood: stage.mood
        animated: stage.animated
    }
}
