import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The account form: a provider tile or an imported account, the name, the
// address and a password or a sign-in, the servers, and Save, which proves
// the settings against the servers before anything is kept. It ends with
// `done` after a save and `cancelled` from Cancel or Escape.
Item {
    id: root
    objectName: "addAccountView"
    // The account to change; empty to add one.
    property string editingID: ""
    signal done()
    signal cancelled()
    readonly property AddAccountForm formModel: form
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 44

    AddAccountForm {
        id: form
        objectName: "accountForm"
        editingID: root.editingID
        onSaved: root.done()
        onCancelled: root.cancelled()
    }

    component FieldLabel: Text {
        Layout.preferredWidth: 96
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        color: Theme.secondary
        font.pixelSize: Theme.font(12.5)
    }
    component CardDivider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 120
        implicitHeight: 1
        color: Theme.cardStroke
    }
    component Note: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 120
        Layout.rightMargin: 14
        Layout.bottomMargin: 10
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        color: Theme.secondary
        font.pixelSize: Theme.font(11.5)
    }

    ColumnLayout {
        id: column
        x: 22
        y: 22
        width: 516
        spacing: 16

        RowLayout {
            spacing: 10
            BrandMark { size: 30 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    objectName: "accountFormTitle"
                    textFormat: Text.PlainText
                    text: form.title
                    color: Theme.primary
                    font.pixelSize: Theme.font(18)
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "Mail goes straight from your provider to this computer. Passwords stay in your keyring."
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11.5)
                }
            }
        }

        SystemAccountsRow {
            objectName: "importRow"
            visible: !form.editing
            Layout.fillWidth: true
            onPicked: (email, kind) => form.importPicked(email, kind)
        }

        ProviderGrid {
            visible: !form.editing
            Layout.fillWidth: true
            form: root.formModel
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: credentials.implicitHeight
            radius: 12
            color: Theme.cardFill
            ColumnLayout {
                id: credentials
                width: parent.width
                spacing: 0
                RowLayout {
                    Layout.margins: 14
                    Layout.topMargin: 7
                    Layout.bottomMargin: 7
                    spacing: 12
                    FieldLabel { text: "Name" }
                    TextField {
                        objectName: "nameField"
                        Layout.fillWidth: true
                        placeholderText: "Your name"
                        text: form.name
                        onTextEdited: form.name = text
                    }
                }
                CardDivider {}
                RowLayout {
                    Layout.margins: 14
                    Layout.topMargin: 7
                    Layout.bottomMargin: 7
                    spacing: 12
                    FieldLabel { text: "Email" }
                    TextField {
                        objectName: "emailField"
                        Layout.fillWidth: true
                        placeholderText: "you@example.com"
                        text: form.email
                        // Only what the user types guesses the provider: a
                        // sign-in's address keeps the provider it was made for.
                        onTextEdited: form.emailEdited(text)
                    }
                }
                CardDivider {}
                RowLayout {
                    visible: form.usesOAuth
                    Layout.margins: 14
                    Layout.topMargin: 7
                    Layout.bottomMargin: 7
                    spacing: 12
                    FieldLabel { text: "Sign in" }
                    Text {
                        objectName: "signInStatus"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: form.signedIn ? Theme.glyph("checkmark.circle.fill") + " " + form.signedInAs : form.signInHint
                        color: form.signedIn ? Qt.rgba(0.3, 0.72, 0.4, 1) : Theme.secondary
                        font.pixelSize: Theme.font(11.5)
                    }
                    Button {
                        objectName: "signInButton"
                        text: form.signedIn ? "Sign In Again…" : "Sign In…"
                        onClicked: form.signIn()
                    }
                }
                RowLayout {
                    visible: !form.usesOAuth
                    Layout.margins: 14
                    Layout.topMargin: 7
                    Layout.bottomMargin: 7
                    spacing: 12
                    FieldLabel { text: form.passwordLabel }
                    TextField {
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: form.passwordPlaceholder
                        text: form.password
                        onTextEdited: form.password = text
                    }
                }
                Note {
                    objectName: "helpText"
                    visible: !form.usesOAuth && form.helpText.length > 0
                    text: form.helpText
                }
                Note {
                    objectName: "outlookWarning"
                    visible: form.showOutlookWarning
                    color: Qt.rgba(1.0, 0.45, 0.1, 1)
                    font.pixelSize: Theme.font(11)
                    text: "Outlook.com usually needs Microsoft sign-in. Build Quirn with a Microsoft app client ID (QUIRN_MICROSOFT_CLIENT_ID) to turn it on; work accounts with app passwords can use this form."
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: servers.implicitHeight
            radius: 12
            color: Theme.cardFill
            clip: true
            ColumnLayout {
                id: servers
                width: parent.width
                spacing: 0
                Item {
                    objectName: "serverSummary"
                    Layout.fillWidth: true
                    implicitHeight: 40
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            text: Theme.glyph("chevron.right")
                            rotation: form.showAdvanced ? 90 : 0
                            color: Theme.secondary
                            font.pixelSize: Theme.font(11)
                            font.bold: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: "Server settings"
                            color: Theme.primary
                            font.pixelSize: Theme.font(13)
                            font.weight: Font.Medium
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "serverSummaryText"
                            textFormat: Text.PlainText
                            text: form.serverSummary
                            elide: Text.ElideRight
                            Layout.maximumWidth: 300
                            color: Theme.tertiary
                            font.pixelSize: Theme.font(11.5)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: form.showAdvanced = !form.showAdvanced
                    }
                }
                ColumnLayout {
                    visible: form.showAdvanced
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke }
                    RowLayout {
                        Layout.margins: 14
                        Layout.topMargin: 7
                        Layout.bottomMargin: 7
                        spacing: 12
                        FieldLabel { text: "User name" }
                        TextField {
                            objectName: "usernameField"
                            Layout.fillWidth: true
                            placeholderText: form.email
                            text: form.username
                            onTextEdited: form.username = text
                        }
                    }
                    RowLayout {
                        Layout.margins: 14
                        Layout.topMargin: 7
                        Layout.bottomMargin: 7
                        spacing: 12
                        FieldLabel { text: "Incoming" }
                        RowLayout {
                            spacing: 6
                            TextField {
                                objectName: "imapHostField"
                                Layout.fillWidth: true
                                placeholderText: "imap.example.com"
                                text: form.imapHost
                                onTextEdited: form.imapHost = text
                            }
                            TextField {
                                objectName: "imapPortField"
                                Layout.preferredWidth: 64
                                inputMethodHints: Qt.ImhDigitsOnly
                                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                                text: String(form.imapPort)
                                onTextEdited: form.imapPort = text.length > 0 ? parseInt(text, 10) : 0
                            }
                            ComboBox {
                                objectName: "imapSecurityPicker"
                                // Wide enough for the longest choice at any text size.
                                implicitContentWidthPolicy: ComboBox.WidestText
                                Layout.preferredWidth: Math.max(118, implicitWidth)
                                model: form.securityTitles
                                currentIndex: form.imapSecurity
                                onActivated: index => form.imapSecurity = index
                            }
                        }
                    }
                    RowLayout {
                        Layout.margins: 14
                        Layout.topMargin: 7
                        Layout.bottomMargin: 13
                        spacing: 12
                        FieldLabel { text: "Outgoing" }
                        RowLayout {
                            spacing: 6
                            TextField {
                                objectName: "smtpHostField"
                                Layout.fillWidth: true
                                placeholderText: "smtp.example.com"
                                text: form.smtpHost
                                onTextEdited: form.smtpHost = text
                            }
                            TextField {
                                objectName: "smtpPortField"
                                Layout.preferredWidth: 64
                                inputMethodHints: Qt.ImhDigitsOnly
                                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                                text: String(form.smtpPort)
                                onTextEdited: form.smtpPort = text.length > 0 ? parseInt(text, 10) : 0
                            }
                            ComboBox {
                                objectName: "smtpSecurityPicker"
                                // Wide enough for the longest choice at any text size.
                                implicitContentWidthPolicy: ComboBox.WidestText
                                Layout.preferredWidth: Math.max(118, implicitWidth)
                                model: form.securityTitles
                                currentIndex: form.smtpSecurity
                                onActivated: index => form.smtpSecurity = index
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "formError"
            visible: form.error.length > 0
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: Theme.glyph("exclamationmark.triangle.fill") + " " + form.error
            color: Qt.rgba(1.0, 0.45, 0.1, 1)
            font.pixelSize: Theme.font(12)
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: form.cancel()
            }
            Item { Layout.fillWidth: true }
            GradientButton {
                objectName: "saveButton"
                title: form.saveTitle
                icon: "checkmark"
                busy: form.busy
                enabled: form.canSave
                onClicked: form.save()
            }
        }
    }
    Shortcut {
        sequence: "Escape"
        onActivated: form.cancel()
    }
}
