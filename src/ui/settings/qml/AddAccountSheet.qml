import QtQuick
import Quirn.Theme

// The account form in a sheet of its own over the window, made fresh each
// time it opens, so every opening starts from a new form. A plain item of
// the window rather than a popup: a popup still up when its window goes
// leaves its pictures and canvases unfreed in this Qt.
Item {
    id: sheet
    property bool shown: false
    // The account to change; empty to add one.
    property string editingID: ""
    signal dismissed()
    objectName: "sheet:Add Account"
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
            sourceComponent: AddAccountView {}
            onLoaded: {
            const view = body.item as AddAccountView;
            view.editingID = sheet.editingID;
            view.done.connect(sheet.dismissed);
            view.cancelled.connect(sheet.dismissed);
            }
        }
    }
}
