import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// One rule: when a field contains a text, then label, file, mark, star,
// archive or delete. Ends with `closed` after Save, Cancel, Escape or
// Delete Rule.
Item {
    id: root
    objectName: "ruleEditor"
    signal closed()
    readonly property RuleEditorForm formModel: form
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 40

    RuleEditorForm {
        id: form
        onClosed: root.closed()
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: 440
        spacing: 14
        RowLayout {
            spacing: 10
            IconBadge { symbol: "line.3.horizontal.decrease.circle.fill"; color: Theme.violet; size: 30 }
            Text { textFormat: Text.PlainText; text: "Rule"; color: Theme.primary; font.pixelSize: Theme.font(18); font.bold: true }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 430
            clip: true
            ColumnLayout {
                width: 420
                spacing: 8
                Label { text: "Name" }
                TextField {
                    objectName: "ruleName"
                    Layout.fillWidth: true
                    placeholderText: "Newsletters from Acme"
                    text: form.name
                    onTextEdited: form.name = text
                }
                Label { text: "When" }
                ComboBox {
                    objectName: "ruleField"
                    Layout.fillWidth: true
                    model: form.fieldTitles
                    currentIndex: form.field
                    onActivated: index => form.field = index
                }
                Label { text: "contains" }
                TextField {
                    objectName: "ruleContains"
                    Layout.fillWidth: true
                    placeholderText: "@acme.example"
                    text: form.contains
                    onTextEdited: form.contains = text
                }
                Label { text: "Then"; font.bold: true; Layout.topMargin: 6 }
                Label { text: "Add label" }
                TextField {
                    objectName: "ruleLabel"
                    Layout.fillWidth: true
                    placeholderText: "No label"
                    text: form.labelText
                    onTextEdited: form.labelText = text
                }
                Label { text: "Move to" }
                ComboBox {
                    objectName: "ruleCategory"
                    Layout.fillWidth: true
                    model: ["Leave as is", "Important", "Other"]
                    currentIndex: form.categoryChoice + 1
                    onActivated: index => form.categoryChoice = index - 1
                }
                Switch { objectName: "ruleMarkRead"; text: "Mark as read"; checked: form.markRead; onToggled: form.markRead = checked }
                Switch { objectName: "ruleStar"; text: "Star"; checked: form.star; onToggled: form.star = checked }
                Switch { objectName: "ruleArchive"; text: "Archive (skip the inbox)"; checked: form.archive; onToggled: form.archive = checked }
                Switch { objectName: "ruleTrash"; text: "Delete"; checked: form.trash; onToggled: form.trash = checked }
                Switch { objectName: "ruleRunNow"; text: "Also apply to mail already in the inbox"; checked: form.runNow; onToggled: form.runNow = checked }
            }
        }
        Text {
            objectName: "ruleError"
            visible: form.error.length > 0
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: form.error
            color: Qt.rgba(1.0, 0.45, 0.1, 1)
            font.pixelSize: Theme.font(12)
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "deleteRuleButton"
                visible: form.isStored
                text: "Delete Rule"
                palette.buttonText: "#D93025"
                onClicked: form.remove()
            }
            Item { Layout.fillWidth: true }
            Button { objectName: "ruleCancel"; text: "Cancel"; onClicked: form.cancel() }
            Button {
                objectName: "ruleSave"
                text: "Save"
                highlighted: true
                enabled: form.canSave
                onClicked: form.save()
            }
        }
    }
    Shortcut { sequence: "Escape"; onActivated: form.cancel() }
    Shortcut { sequences: ["Return", "Enter"]; enabled: form.canSave; onActivated: form.save() }
}
