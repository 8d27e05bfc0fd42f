import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// How one account is shown and signs its mail. Every edit is stored at
// once; a field being typed in keeps its own text until it loses focus, so
// the stored form (trimmed when read back) never moves the cursor.
SettingsSection {
    id: detail
    required property string accountID
    required property string email
    required property string nickname
    required property color dotColor
    required property string signatureText
    required property string signatureHTML
    required property string replyText
    required property var aliases
    required property string aliasHint
    property AccountsSettingsModel accountsModel: null
    objectName: "accountDetail:" + detail.email
    title: detail.email

    // A change made elsewhere shows in the fields not being typed in.
    onNicknameChanged: if (!shortName.activeFocus) shortName.text = detail.nickname
    onSignatureTextChanged: if (!signature.activeFocus) signature.text = detail.signatureText
    onSignatureHTMLChanged: if (!signatureSource.activeFocus) signatureSource.text = detail.signatureHTML
    onReplyTextChanged: if (!reply.activeFocus) reply.text = detail.replyText

    RowLayout {
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: "Short name"; color: Theme.primary; font.pixelSize: Theme.font(13) }
        TextField {
            id: shortName
            objectName: "shortName:" + detail.email
            Layout.fillWidth: true
            placeholderText: "Work, Personal…"
            onTextEdited: detail.accountsModel.setNickname(detail.accountID, shortName.text)
            onActiveFocusChanged: if (!activeFocus) {
                detail.accountsModel.finishTyping()
                shortName.text = detail.nickname
            }
            Component.onCompleted: shortName.text = detail.nickname
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: "Colour"; color: Theme.primary; font.pixelSize: Theme.font(13) }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "colourWell:" + detail.email
            implicitWidth: 44
            onClicked: colourDialog.open()
            Rectangle { anchors.fill: parent; anchors.margins: 6; radius: 4; color: detail.dotColor }
        }
    }
    ColorDialog {
        id: colourDialog
        selectedColor: detail.dotColor
        onAccepted: detail.accountsModel.setColor(detail.accountID, colourDialog.selectedColor)
    }

    Text { textFormat: Text.PlainText; text: "Signature"; color: Theme.secondary; font.pixelSize: Theme.font(12) }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 70
        radius: 6
        color: "transparent"
        border.width: 1
        border.color: Theme.cardStroke
        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            TextArea {
                id: signature
                objectName: "signature:" + detail.email
                textFormat: TextEdit.PlainText
                font.pixelSize: Theme.font(12.5)
                background: null
                onTextChanged: if (signature.activeFocus) detail.accountsModel.saveSignatureText(detail.accountID, signature.text)
                onActiveFocusChanged: if (!activeFocus) {
                    detail.accountsModel.finishTyping()
                    signature.text = detail.signatureText
                }
                Component.onCompleted: signature.text = detail.signatureText
            }
        }
    }
    Text { textFormat: Text.PlainText; text: "Paste HTML in the box below for a designed signature."; color: Theme.secondary; font.pixelSize: Theme.font(10.5) }
    RowLayout {
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: "HTML signature"; color: Theme.primary; font.pixelSize: Theme.font(13) }
        TextField {
            id: signatureSource
            objectName: "signatureHTML:" + detail.email
            Layout.fillWidth: true
            font.family: "monospace"
            font.pixelSize: Theme.font(11)
            onTextEdited: detail.accountsModel.saveSignatureHTML(detail.accountID, signatureSource.text)
            onActiveFocusChanged: if (!activeFocus) {
                detail.accountsModel.finishTyping()
                signatureSource.text = detail.signatureHTML
            }
            Component.onCompleted: signatureSource.text = detail.signatureHTML
        }
    }

    Text { textFormat: Text.PlainText; text: "Signature for replies (optional)"; color: Theme.secondary; font.pixelSize: Theme.font(12) }
    TextField {
        id: reply
        objectName: "replySignature:" + detail.email
        Layout.fillWidth: true
        placeholderText: "Same as above"
        onTextEdited: detail.accountsModel.saveReplySignatureText(detail.accountID, reply.text)
        onActiveFocusChanged: if (!activeFocus) {
            detail.accountsModel.finishTyping()
            reply.text = detail.replyText
        }
        Component.onCompleted: reply.text = detail.replyText
    }

    AliasList {
        accountsModel: detail.accountsModel
        accountID: detail.accountID
        aliases: detail.aliases
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: aliasName
            objectName: "aliasName:" + detail.email
            Layout.fillWidth: true
            placeholderText: "Alias name"
        }
        TextField {
            id: aliasEmail
            objectName: "aliasEmail:" + detail.email
            Layout.fillWidth: true
            placeholderText: detail.aliasHint
        }
        Button {
            objectName: "addAlias:" + detail.email
            text: "Add Alias"
            enabled: aliasEmail.text.indexOf("@") >= 0
            onClicked: {
                detail.accountsModel.addAlias(detail.accountID, aliasName.text, aliasEmail.text);
                aliasName.text = "";
                aliasEmail.text = "";
            }
        }
    }
}
