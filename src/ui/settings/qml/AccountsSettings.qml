import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The Accounts tab: the accounts with their state, switch, Edit… and
// removal, then each account's detail section. Changes are stored at once.
ScrollView {
    id: root
    objectName: "accountsSettings"
    readonly property AccountsSettingsModel accountsModel: accounts
    // The removal being confirmed; empty when none.
    property string removingID: ""
    property string removingEmail: ""
    contentWidth: availableWidth
    clip: true

    AccountsSettingsModel { id: accounts }
    // Closing the window ends the typing in it, whatever holds the focus.
    Connections {
        target: root.Window.window
        function onClosing() {
            accounts.finishTyping()
        }
    }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        Text {
            objectName: "accountsSaveError"
            visible: accounts.saveError !== ""
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: accounts.saveError
            color: Theme.orange
            font.pixelSize: Theme.font(12)
            wrapMode: Text.Wrap
        }

        SettingsSection {
            title: "Accounts"
            AccountsList {
                accountsModel: accounts
                onAddAsked: {
                    sheet.editingID = "";
                    sheet.shown = true;
                }
                onEditAsked: id => {
                    sheet.editingID = id;
                    sheet.shown = true;
                }
                onRemoveAsked: (id, email) => {
                    root.removingID = id;
                    root.removingEmail = email;
                    removeDialog.open();
                }
            }
        }

        AccountDetails { accountsModel: accounts }

        Item { implicitHeight: 6 }
    }

    AddAccountSheet {
        id: sheet
        onDismissed: sheet.shown = false
    }

    Dialog {
        id: removeDialog
        objectName: "removeAccountDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        padding: 16
        // Outlined as the window's sheets, not in the accent the window's
        // palette gives the style's dark colour.
        background: Rectangle { color: Theme.canvasColor; border.color: Theme.cardStroke }
        onClosed: {
            root.removingID = "";
            root.removingEmail = "";
        }
        ColumnLayout {
            width: parent.width
            spacing: 8
            Text {
                objectName: "removeAccountTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Remove " + root.removingEmail + "?"
                color: Theme.primary
                font.pixelSize: Theme.font(14)
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: "Its mail is removed from this computer. Nothing is deleted on the server."
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "removeAccountConfirm"
                    text: "Remove Account"
                    palette.buttonText: Theme.orange
                    onClicked: {
                        const id = root.removingID;
                        removeDialog.close();
                        accounts.remove(id);
                    }
                }
                Button {
                    objectName: "removeAccountCancel"
                    text: "Cancel"
                    onClicked: removeDialog.close()
                }
            }
        }
    }
}
