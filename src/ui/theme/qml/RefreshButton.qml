import QtQuick
import QtQuick.Controls
import Quirn.Theme

// "Get New Mail": a spinner while a refresh runs, a check mark for 1.1 s
// after it ends, else the arrow. The three fade (the spinner and the check
// also grow in) with a little spring as the state changes.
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
    Rectangle { anchors.fill: parent; radius: 7; color: area.containsMouse ? Theme.primaryAt(0.08) : "transparent" }

    component Springy: NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 1.2 }

    SyncSpinner {
        objectName: "refreshSpinner"
        anchors.centerIn: parent
        size: 14
        lineWidth: 2
        tint: Theme.accent
        readonly property bool shown: root.syncing
        visible: opacity > 0
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.6
        Behavior on opacity { Springy { } }
        Behavior on scale { Springy { } }
    }
    Text {
        objectName: "refreshCheck"
        anchors.centerIn: parent
        readonly property bool shown: !root.syncing && root.justFinished
        visible: opacity > 0
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.5
        Behavior on opacity { Springy { } }
        Behavior on scale { Springy { } }
        textFormat: Text.PlainText
        text: Theme.glyph("checkmark")
        color: Theme.accent
        font.pixelSize: Theme.font(12)
        font.weight: Font.Bold
    }
    Text {
        objectName: "refreshArrow"
        anchors.centerIn: parent
        readonly property bool shown: !root.syncing && !root.justFinished
        visible: opacity > 0
        opacity: shown ? 1 : 0
        Behavior on opacity { Springy { } }
        textFormat: Text.PlainText
        text: Theme.glyph("arrow.clockwise")
        color: Theme.secondary
        font.pixelSize: Theme.font(13)
        font.weight: Font.Medium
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
