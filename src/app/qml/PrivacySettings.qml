import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Settings
import Quirn.SettingsViews
import Quirn.App

// The Privacy tab: tracking protection with the senders trusted for images,
// and where the mail lives, how much space it takes and freeing some.
ScrollView {
    id: root
    objectName: "privacySettings"
    readonly property PrivacySettingsState state: privacy
    contentWidth: availableWidth
    clip: true

    PrivacySettingsState { id: privacy }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        SettingsSection {
            title: "Tracking"
            SwitchRow {
                key: "blockTrackers"
                label: "Block remote images and tracking pixels"
                checked: Prefs.blockTrackers
                onToggled: on => Prefs.blockTrackers = on
            }
            SelectableText {
                Layout.fillWidth: true
                text: "Senders can't tell when you open their mail. Load images per message, or always for senders you trust."
            }
            TrustedSenders {
                senders: Prefs.trustedImageSenders
                onRemoveAsked: address => privacy.removeTrustedSender(address)
            }
        }

        SettingsSection {
            title: "Where your mail lives"
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "Stored on this computer"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                Text {
                    objectName: "storageUsed"
                    textFormat: Text.PlainText
                    text: privacy.usedText
                    color: Theme.secondary
                    font.pixelSize: Theme.font(13)
                }
            }
            SelectableText {
                Layout.fillWidth: true
                text: "Quirn talks only to your mail providers. The only other connection is the update check — plus your AI provider, if you choose one that isn't on this computer."
            }
            RowLayout {
                Button {
                    objectName: "showInFilesButton"
                    text: "Show in Files"
                    onClicked: privacy.showInFiles()
                }
                Button {
                    objectName: "freeUpSpaceButton"
                    text: "Free Up Space"
                    enabled: !privacy.busy
                    onClicked: privacy.freeUpSpace()
                }
            }
        }

        Item { implicitHeight: 6 }
    }
}
