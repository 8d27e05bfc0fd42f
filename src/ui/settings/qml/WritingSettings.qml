import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The Writing tab: the undo-send delay, the no-reply reminder and the
// templates, each written or changed in the editor sheet.
ScrollView {
    id: root
    objectName: "writingSettings"
    readonly property WritingSettingsState state: writing
    contentWidth: availableWidth
    clip: true

    WritingSettingsState { id: writing }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        SettingsSection {
            title: "Sending"
            ChoicePicker {
                key: "undoSendSeconds"
                label: "Undo Send"
                entries: writing.undoSendTitles
                currentIndex: writing.undoSendIndex
                onPicked: index => writing.undoSendIndex = index
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "reminderTitle"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "Remind me if no reply after " + writing.reminderDays + " days"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                // A stepper of two buttons: a spin box's arrow pictures would
                // stay in Qt's shared picture cache for good.
                Button {
                    objectName: "reminderLess"
                    text: "−"
                    enabled: writing.reminderDays > 1
                    onClicked: writing.reminderDays = writing.reminderDays - 1
                }
                Button {
                    objectName: "reminderMore"
                    text: "+"
                    enabled: writing.reminderDays < 30
                    onClicked: writing.reminderDays = writing.reminderDays + 1
                }
            }
        }

        SettingsSection {
            title: "Templates"
            TemplateRows {
                rows: writing.templates
                onEditAsked: id => writing.edit(id)
                onRemoveAsked: id => writing.remove(id)
            }
            Button {
                objectName: "newTemplateButton"
                text: "New Template"
                onClicked: writing.newTemplate()
            }
            SelectableText {
                Layout.fillWidth: true
                text: "Use {first_name}, {name} and {my_name} to fill in names."
            }
        }

        Item { implicitHeight: 6 }
    }

    TemplateEditor {
        writing: writing
    }
}
