import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// One row per action: its title and its key cap, or "Press a key…" while
// its key is being recorded.
ColumnLayout {
    id: list
    required property ShortcutSettingsState shortcuts
    property var rows: []
    Layout.fillWidth: true
    spacing: 2

    Repeater {
        model: list.rows
        delegate: RowLayout {
            id: row
            required property var modelData
            readonly property ShortcutRows owner: row.parent as ShortcutRows
            readonly property bool recording: row.owner.shortcuts.recording === row.modelData.raw
            Layout.fillWidth: true
            implicitHeight: 28
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.modelData.title
                color: Theme.primary
                font.pixelSize: Theme.font(13)
            }
            Text {
                visible: row.recording
                objectName: "pressAKey:" + row.modelData.raw
                textFormat: Text.PlainText
                text: "Press a key…"
                color: Theme.accent
                font.pixelSize: Theme.font(11)
            }
            // The catcher: takes focus a moment after it appears and hands
            // the next key press over.
            Item {
                id: catcher
                objectName: "keyRecorder:" + row.modelData.raw
                visible: row.recording
                implicitWidth: 1
                implicitHeight: 1
                Timer {
                    interval: 50
                    running: row.recording
                    onTriggered: catcher.forceActiveFocus()
                }
                Keys.onPressed: event => {
                    event.accepted = true;
                    row.owner.shortcuts.recordKey(event.key, event.modifiers, event.text);
                }
            }
            AbstractButton {
                objectName: "keyCap:" + row.modelData.raw
                visible: !row.recording
                implicitWidth: cap.implicitWidth
                implicitHeight: cap.implicitHeight
                onClicked: row.owner.shortcuts.startRecording(row.modelData.raw)
                KeyCap {
                    id: cap
                    anchors.fill: parent
                    key: row.modelData.key
                }
            }
        }
    }
}
