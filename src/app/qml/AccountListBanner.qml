import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.App

// Across the top of the main window while the account list cannot be read
// or a change to it could not be saved: what happened, to which file, and
// what to do. Plain text: it carries a path and an address.
Rectangle {
    id: banner
    objectName: "accountListBanner"
    required property AccountListNotice notice
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent ? parent.top : undefined
    z: 20
    visible: banner.notice.shown
    height: visible ? Math.max(message.implicitHeight, dismiss.implicitHeight) + 20 : 0
    color: "#fff3cd"
    border.color: "#e0c36a"
    border.width: 1

    Text {
        id: message
        objectName: "accountListBannerText"
        anchors.left: parent.left
        anchors.right: dismiss.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        textFormat: Text.PlainText
        text: banner.notice.text
        wrapMode: Text.Wrap
        color: "#5c4400"
        font.pixelSize: Theme.font(13)
    }
    Button {
        id: dismiss
        objectName: "accountListBannerDismiss"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 12
        text: "Dismiss"
        onClicked: banner.notice.dismiss()
    }
}
