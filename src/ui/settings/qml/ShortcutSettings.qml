import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.SettingsViews

// The Shortcuts tab: the style, and every action's single key, re-bound by
// pressing its key cap and then a key (Escape unbinds it).
ScrollView {
    id: root
    objectName: "shortcutSettings"
    readonly property ShortcutSettingsState state: shortcuts
    contentWidth: availableWidth
    clip: true

    ShortcutSettingsState { id: shortcuts }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        SettingsSection {
            ChoicePicker {
                key: "shortcutPreset"
                label: "Style"
                entries: shortcuts.styleTitles
                currentIndex: shortcuts.style
                onPicked: index => shortcuts.style = index
            }
            SelectableText {
                Layout.fillWidth: true
                text: "Single-key shortcuts work in the list and reader while you're not typing. Ctrl shortcuts are in the menus."
            }
        }

        SettingsSection {
            title: "Keys"
            ShortcutRows {
                shortcuts: shortcuts
                rows: shortcuts.rows
            }
            Button {
                objectName: "resetShortcutsButton"
                text: shortcuts.resetTitle
                onClicked: shortcuts.resetToDefaults()
            }
        }

        Item { implicitHeight: 6 }
    }
}
