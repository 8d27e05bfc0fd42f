import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Settings
import Quirn.SettingsViews

// The AI tab: which AI answers and its set-up, a one-request test, the
// user's writing voice, and the AI applications that may start quirn-mcp.
// Every answer or error is shown as plain text: it comes from outside.
ScrollView {
    id: root
    objectName: "aiSettings"
    readonly property AISettingsState state: ai
    contentWidth: availableWidth
    clip: true

    AISettingsState { id: ai }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        SettingsSection {
            title: "Model"
            ChoicePicker {
                key: "aiProvider"
                label: "Quirn's brain"
                entries: ai.providerTitles
                currentIndex: ai.providerIndex
                onPicked: index => ai.providerIndex = index
            }
            SelectableText {
                objectName: "onDeviceUnavailable"
                Layout.fillWidth: true
                visible: ai.unavailableMessage !== ""
                text: ai.unavailableMessage
                color: Theme.orange
            }
            RowLayout {
                Layout.fillWidth: true
                visible: ai.kind === "key"
                Text {
                    Layout.preferredWidth: 60
                    textFormat: Text.PlainText
                    text: "API key"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                TextField {
                    id: keyField
                    objectName: "apiKeyField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    // Until the keyring has answered for this provider an
                    // edit could land under another one's key.
                    readOnly: !ai.keyLoaded
                    text: ai.key
                    onTextEdited: ai.editKey(keyField.text)
                    onAccepted: ai.editKey(keyField.text)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: ai.kind === "plan"
                Text {
                    visible: ai.toolFound
                    Layout.alignment: Qt.AlignTop
                    textFormat: Text.PlainText
                    text: Theme.glyph("checkmark.circle.fill")
                    color: Theme.green
                    font.pixelSize: Theme.font(11)
                }
                SelectableText {
                    objectName: "planToolLine"
                    Layout.fillWidth: true
                    text: ai.toolLine
                    color: ai.toolFound ? Theme.green : Theme.orange
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: ai.kind !== "onDevice"
                Text {
                    Layout.preferredWidth: 60
                    textFormat: Text.PlainText
                    text: "Model"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                TextField {
                    id: modelField
                    objectName: "aiModelField"
                    Layout.fillWidth: true
                    placeholderText: ai.modelPlaceholder
                    text: Prefs.aiModel
                    onTextEdited: Prefs.aiModel = modelField.text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: ai.kind === "server"
                Text {
                    Layout.preferredWidth: 60
                    textFormat: Text.PlainText
                    text: "Server"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                TextField {
                    id: serverField
                    objectName: "aiServerField"
                    Layout.fillWidth: true
                    placeholderText: ai.serverPlaceholder
                    text: Prefs.aiBaseURL
                    onTextEdited: Prefs.aiBaseURL = serverField.text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "aiTestButton"
                    text: "Test"
                    // A key provider waits for its key to be read.
                    enabled: !ai.testing && (ai.kind !== "key" || ai.keyLoaded)
                    onClicked: ai.runTest()
                }
                BusyIndicator {
                    objectName: "aiTesting"
                    visible: ai.testing
                    running: ai.testing
                    implicitWidth: 20
                    implicitHeight: 20
                }
                Text {
                    objectName: "aiTestResult"
                    Layout.fillWidth: true
                    visible: ai.testResult !== ""
                    textFormat: Text.PlainText
                    text: ai.testResult
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            SelectableText {
                objectName: "aiWhereMailGoes"
                Layout.fillWidth: true
                text: ai.whereMailGoes
            }
        }

        SettingsSection {
            title: "Your voice"
            TextArea {
                id: voice
                objectName: "writingInstructionsField"
                Layout.fillWidth: true
                Layout.preferredHeight: 90
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: Theme.font(12.5)
                background: null
                text: Prefs.writingInstructions
                onTextChanged: if (voice.activeFocus) Prefs.writingInstructions = voice.text
            }
            SelectableText {
                Layout.fillWidth: true
                text: "Tell the AI about you and how you write: “I'm a product designer in Lisbon. Keep replies short "
                      + "and friendly. Sign off as Ana.”"
            }
            SwitchRow {
                key: "suggestReplies"
                label: "Suggest replies when I open an email"
                checked: Prefs.suggestReplies
                onToggled: on => Prefs.suggestReplies = on
            }
            ChoicePicker {
                key: "translateTo"
                label: "Translate into"
                entries: ai.languageTitles
                currentIndex: ai.languageIndex
                onPicked: index => ai.languageIndex = index
            }
        }

        SettingsSection {
            title: "AI apps (MCP)"
            SelectableText {
                Layout.fillWidth: true
                text: "Let Claude, Claude Code, Codex and Cursor search, read and draft replies to your mail. "
                      + "They can never send or delete."
            }
            MCPClientRows {
                rows: ai.mcpRows
                onConnectAsked: raw => ai.connectMCP(raw)
            }
            SwitchRow {
                key: "mcpAllowActions"
                label: "Let AI apps archive, label and mark mail as read"
                checked: Prefs.mcpAllowActions
                onToggled: on => Prefs.mcpAllowActions = on
            }
            SelectableText {
                objectName: "mcpMessage"
                Layout.fillWidth: true
                visible: ai.mcpMessage !== ""
                text: ai.mcpMessage
            }
        }

        Item { implicitHeight: 6 }
    }
}
