import QtQuick
import "qrc:/quirn/theme"

// The engine's current toast: symbol, text (plain: it may name a sender or a
// folder), Undo for undoable actions and a close button.
Item {
    id: root
    width: capsule.width
    height: capsule.height
    visible: shell.hasToast || slide.running
    property string shownId: shell.toastId
    onShownIdChanged: if (shell.hasToast) slide.restart()

    Rectangle {
        id: capsule
        width: row.implicitWidth + 32
        height: row.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0.12, 0.12, 0.12, 1)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
        opacity: shell.hasToast ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: shell.toastGlyph
                visible: text.length > 0
                color: "white"
                font.pixelSize: theme.font(13)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 520)
                textFormat: Text.PlainText
                text: shell.toastText
                color: "white"
                font.pixelSize: theme.font(13)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Rectangle { visible: shell.toastUndoable; width: 1; height: 14; anchors.verticalCenter: parent.verticalCenter; color: Qt.rgba(1, 1, 1, 0.25) }
            Text {
                objectName: "toastUndo"
                visible: shell.toastUndoable
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: "Undo"
                color: theme.accentLight
                font.pixelSize: theme.font(13)
                font.weight: Font.DemiBold
                MouseArea { anchors.fill: parent; onClicked: shell.undo() }
            }
            KeyCap { visible: shell.toastUndoable; anchors.verticalCenter: parent.verticalCenter; key: "Ctrl+Z"; foreground: "white" }
            Text {
                objectName: "toastClose"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: theme.glyph("xmark")
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: theme.font(10)
                font.weight: Font.Bold
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: shell.closeToast() }
            }
        }
    }
    NumberAnimation { id: slide; target: capsule; property: "y"; from: 30; to: 0; duration: 300; easing.type: Easing.OutBack }
}
