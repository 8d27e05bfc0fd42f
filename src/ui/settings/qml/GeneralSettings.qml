import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Settings
import Quirn.SettingsViews

// The General tab: the program's place on the desktop, the inbox, how new
// mail is announced, the morning brief, the backup and the update check.
// Every switch stores its setting the moment it moves.
ScrollView {
    id: root
    objectName: "generalSettings"
    readonly property GeneralSettingsState state: general
    contentWidth: availableWidth
    clip: true

    GeneralSettingsState { id: general }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        SettingsSection {
            title: "Quirn"
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "Default mail app"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                Text {
                    objectName: "defaultMailAppDone"
                    visible: general.systemRead && general.isDefault
                    textFormat: Text.PlainText
                    text: "✓ Quirn"
                    color: Theme.green
                    font.pixelSize: Theme.font(13)
                }
                Button {
                    objectName: "makeDefaultButton"
                    visible: general.systemRead && !general.isDefault
                    text: "Make Quirn the Default"
                    onClicked: general.makeDefault()
                }
            }
            SwitchRow {
                key: "atLogin"
                label: "Open at login"
                enabled: general.systemRead
                checked: general.atLogin
                onToggled: on => general.atLogin = on
            }
            SwitchRow {
                key: "menuBarEnabled"
                label: "Show in the tray"
                checked: Prefs.menuBarEnabled
                onToggled: on => Prefs.menuBarEnabled = on
            }
            SwitchRow {
                key: "dockBadge"
                label: "Unread count on the launcher icon"
                checked: Prefs.dockBadge
                onToggled: on => Prefs.dockBadge = on
            }
        }

        SettingsSection {
            title: "Inbox"
            SwitchRow {
                key: "smartInbox"
                label: "Smart Inbox: people in Important, the rest in Other"
                checked: Prefs.smartInbox
                onToggled: on => Prefs.smartInbox = on
            }
            ChoicePicker {
                key: "swipeLeft"
                label: "Swipe left"
                entries: general.swipeTitles
                currentIndex: general.swipeLeft
                onPicked: index => general.swipeLeft = index
            }
            ChoicePicker {
                key: "swipeRight"
                label: "Swipe right"
                entries: general.swipeTitles
                currentIndex: general.swipeRight
                onPicked: index => general.swipeRight = index
            }
            SwitchRow {
                key: "chatView"
                label: "Show conversations as chat bubbles"
                checked: Prefs.chatView
                onToggled: on => Prefs.chatView = on
            }
        }

        SettingsSection {
            title: "New mail"
            SwitchRow {
                key: "notchEnabled"
                label: "Drop down from the top of the screen"
                checked: Prefs.notchEnabled
                onToggled: on => Prefs.notchEnabled = on
            }
            SwitchRow {
                key: "notifications"
                label: "Notifications"
                checked: Prefs.notifications
                onToggled: on => Prefs.notifications = on
            }
            SwitchRow {
                key: "notifyOnlyImportant"
                label: "Only for Important mail"
                checked: Prefs.notifyOnlyImportant
                onToggled: on => Prefs.notifyOnlyImportant = on
            }
            SwitchRow {
                key: "copyLoginCodes"
                label: "Copy sign-in codes automatically"
                checked: Prefs.copyLoginCodes
                onToggled: on => Prefs.copyLoginCodes = on
            }
            SwitchRow {
                key: "quietWhileSharing"
                label: "Stay quiet while sharing your screen"
                checked: Prefs.quietWhileSharing
                onToggled: on => Prefs.quietWhileSharing = on
            }
            ChoicePicker {
                id: soundPicker
                // "Quirn", "None", a divider, then the desktop's sounds.
                readonly property var values: general.soundChoices
                key: "newMailSound"
                label: "Sound"
                entries: soundPicker.values
                currentIndex: soundPicker.values.indexOf(Prefs.newMailSound)
                onPicked: index => general.chooseSound(soundPicker.values[index])
            }
            Button {
                objectName: "previewNotchButton"
                text: "Preview at the Top of the Screen"
                onClicked: general.previewNotch()
            }
        }

        SettingsSection {
            title: "Daily brief"
            SwitchRow {
                key: "briefEnabled"
                label: "Brief me every morning"
                checked: Prefs.briefEnabled
                onToggled: on => Prefs.briefEnabled = on
            }
            ChoicePicker {
                id: hourPicker
                key: "briefHour"
                label: "At"
                entries: general.briefHourTitles
                currentIndex: general.briefHour - 5
                onPicked: index => general.briefHour = index + 5
            }
        }

        SettingsSection {
            title: "Backup folder"
            SwitchRow {
                key: "liveSync"
                label: "Sync between my computers"
                checked: Prefs.liveSync
                onToggled: on => Prefs.liveSync = on
            }
            SwitchRow {
                key: "iCloudBackup"
                label: "Daily backup to the backup folder"
                enabled: !Prefs.liveSync
                checked: Prefs.iCloudBackup
                onToggled: on => {
                    Prefs.iCloudBackup = on;
                    general.refreshBackup();
                }
            }
            SelectableText {
                Layout.fillWidth: true
                text: "Accounts (without passwords), settings, labels, rules, blocked senders, pinned people and snoozes stay in step on every computer that uses the same backup folder — changes arrive within a minute. Mail itself comes from your providers."
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    text: "Folder"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                Text {
                    objectName: "backupFolderPath"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: Prefs.backupFolder
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12)
                    elide: Text.ElideMiddle
                }
                Button {
                    objectName: "chooseBackupFolderButton"
                    text: "Choose Folder…"
                    onClicked: folderDialog.open()
                }
            }
            RowLayout {
                visible: general.hasBackup
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: "Latest backup"
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                Text {
                    objectName: "latestBackup"
                    textFormat: Text.PlainText
                    text: general.latestBackup
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12)
                }
            }
            RowLayout {
                Button {
                    objectName: "backUpNowButton"
                    text: "Back Up Now"
                    enabled: general.backupFolderAvailable
                    onClicked: general.backupNow()
                }
                Button {
                    objectName: "restoreButton"
                    text: "Restore From Backup…"
                    enabled: general.hasBackup
                    onClicked: {
                        // The file may have gone since the row was drawn.
                        if (general.prepareRestore()) restoreDialog.open();
                    }
                }
            }
            Text {
                objectName: "backupFolderMissing"
                visible: !general.backupFolderAvailable
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Choose a backup folder that exists, or make the one above."
                color: Theme.orange
                font.pixelSize: Theme.font(11)
                wrapMode: Text.Wrap
            }
        }

        SettingsSection {
            Button {
                objectName: "checkForUpdatesButton"
                text: "Check for Updates…"
                onClicked: general.checkForUpdates()
            }
        }

        Item { implicitHeight: 6 }
    }

    FolderDialog {
        id: folderDialog
        title: "Choose Folder…"
        currentFolder: "file://" + Prefs.backupFolder
        onAccepted: general.chooseBackupFolder(folderDialog.selectedFolder)
    }

    // The names come from the backup file: plain text only.
    Dialog {
        id: restoreDialog
        objectName: "restoreDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 440
        modal: true
        padding: 16
        // Outlined as the window's sheets, not in the accent the window's
        // palette gives the style's dark colour.
        background: Rectangle { color: Theme.canvasColor; border.color: Theme.cardStroke }
        ColumnLayout {
            width: parent.width
            spacing: 8
            Text {
                objectName: "restoreMessage"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: general.restoreMessage
                color: Theme.primary
                font.pixelSize: Theme.font(14)
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "restoreText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: general.restoreText
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "restoreConfirmButton"
                    text: "Restore"
                    highlighted: true
                    onClicked: {
                        restoreDialog.close();
                        general.restore();
                    }
                }
                Button {
                    objectName: "restoreCancelButton"
                    text: "Cancel"
                    onClicked: restoreDialog.close()
                }
            }
        }
    }
}
