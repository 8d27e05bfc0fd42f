import QtQuick
import Quirn.Theme

// The first run in a sheet over the window, made fresh (welcome page, no
// test sent) each time it opens. A plain item of the window rather than a
// popup: a popup still up when its window goes leaves its pictures and
// canvases unfreed in this Qt.
Item {
    id: sheet
    property bool shown: false
    signal dismissed()
    objectName: "sheet:Welcome to Quirn"
    anchors.fill: parent
    visible: shown
    z: 100
    // Modal: the window behind takes no clicks or wheel turns.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
        MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: wheel => wheel.accepted = true }
    }
    Rectangle {
        anchors.centerIn: parent
        width: body.implicitWidth
        height: Math.min(body.implicitHeight, sheet.height - 20)
        radius: 14
        color: Theme.canvasColor
        border.width: 1
        border.color: Theme.cardStroke
        clip: true
        Loader {
            id: body
            active: sheet.shown
            sourceComponent: OnboardingView {}
            onLoaded: {
            (body.item as OnboardingView).finished.connect(sheet.dismissed);
            }
        }
    }
}
