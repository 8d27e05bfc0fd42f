import QtQuick
import QtQuick.Controls
import Quirn.SettingsViews

// The shortcut scheme as three choices side by side: a drop-down's arrow
// picture would stay in Qt's shared picture cache for good.
Row {
    id: picker
    required property OnboardingFlow flow
    spacing: 4
    Repeater {
        model: ["Gmail", "Superhuman", "Apple Mail"]
        delegate: Button {
            id: scheme
            required property string modelData
            required property int index
            readonly property OnboardingFlow owner: (scheme.parent as ShortcutSchemePicker).flow
            objectName: "shortcutScheme:" + modelData
            text: modelData
            checkable: true
            checked: owner.shortcutScheme === index
            onClicked: owner.shortcutScheme = index
        }
    }
}
