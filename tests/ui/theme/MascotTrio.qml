import QtQuick
import Quirn.Theme

// Three mascots in one window, the last two shown later by the test so that
// timers of their own would run out of step.
Rectangle {
    id: stage
    property string mood: "sleepy"
    property bool animated: true
    width: 300
    height: 120
    color: "#f7f7f8"
    Row {
        anchors.centerIn: parent
        spacing: 8
        QuirnMascot { objectName: "mascot"; size: 90; mood: stage.mood; animated: stage.animated }
        QuirnMascot { objectName: "mascot1"; size: 90; mood: stage.mood; animated: stage.animated; visible: false }
        QuirnMascot { objectName: "mascot2"; size: 90; mood: stage.mood; animated: stage.animated; visible: false }
    }
}
