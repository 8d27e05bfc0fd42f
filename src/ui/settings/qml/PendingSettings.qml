import QtQuick

// A tab whose settings this version does not offer yet.
Item {
    id: pending
    property string title: ""
    SelectableText {
        objectName: "settingsPending"
        anchors.centerIn: parent
        width: parent.width - 80
        horizontalAlignment: TextEdit.AlignHCenter
        text: "The " + pending.title + " settings are not available yet."
    }
}
