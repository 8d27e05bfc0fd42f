import QtQuick
import QtQuick.Controls

// "Get New Mail": a spinner while a refresh the user started runs, a check
// mark for 1.1 s after it ends.
Item {
    id: root
    property bool syncing: false
    property bool justFinished: false
    signal refresh()
    width: 28
    height: 28
    onSyncingChanged: {
        if (!syncing) { justFinished = true; finishTimer.restart(); }
    }
    Timer { id: finishTimer; interval: 1100; onTriggered: root.justFinished = false }
    Rectangle { anchors.fill: parent; radius: 7; color: area.containsMouse ? theme.primaryAt(0.08) : "transparent" }
    SyncSpinner { anchors.centerIn: parent; visible: root.syncing; size: 14; lineWidth: 2 }
    Text {
        anchors.centerIn: parent
        visible: !root.syncing
        textFormat: Text.PlainText
        text: theme.glyph(root.justFinished ? "checkmark" : "arrow.clockwise")
        color: root.justFinished ? theme.accent : theme.secondary
        font.pixelSize: theme.font(root.justFinished ? 12 : 13)
        font.weight: root.justFinished ? Font.Bold : Font.Medium
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (!root.syncing) root.refresh()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: root.syncing ? "Checking for new mail…" : "Get New Mail"
    ToolTip.delay: 600
}
