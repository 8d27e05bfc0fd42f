import QtQuick
import Quirn.Theme
import Quirn.List

// The engine's current toast: symbol, text (plain: it may name a sender or a
// folder), Undo for undoable actions and a close button.
Item {
    id: root
    required property MainWindowState mainState
    width: capsule.width
    height: capsule.height
    visible: root.mainState.hasToast || slide.running
    property string shownID: root.mainState.toastID
    onShownIDChanged: if (root.mainState.hasToast) slide.restart()

    Rectangle {
        id: capsule
        width: row.implicitWidth + 32
        height: row.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0.12, 0.12, 0.12, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        opacity: root.mainState.hasToast ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: root.mainState.toastGlyph
                visible: text.length > 0
                color: "white"
                font.pixelSize: Theme.font(13)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 520)
                textFormat: Text.PlainText
                text: root.mainState.toastText
                color: "white"
                font.pixelSize: Theme.font(13)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle { visible: root.mainState.toastUndoable; width: 1; height: 14; anchors.verticalCenter: parent.verticalCenter; color: Qt.rgba(1, 1, 1, 0.25) }
            Text {
                objectName: "toastUndo"
                visible: root.mainState.toastUndoable
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: "Undo"
                color: Theme.accentLight
                font.pixelSize: Theme.font(13)
                font.weight: Font.DemiBold
                MouseArea { anchors.fill: parent; onClicked: root.mainState.undo() }
            }
            KeyCap { visible: root.mainState.toastUndoable; anchors.verticalCenter: parent.verticalCenter; key: "Ctrl+Z"; foreground: "white" }
            Text {
                objectName: "toastClose"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: Theme.glyph("xmark")
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: Theme.font(10)
                font.weight: Font.Bold
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: root.mainState.closeToast() }
            }
        }
    }
    NumberAnimation { id: slide; target: capsule; property: "y"; from: 30; to: 0; duration: 300; easing.type: Easing.OutBack }
}
