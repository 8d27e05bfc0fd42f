import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// The senders whose images always load, each with its removal.
ColumnLayout {
    id: list
    property var senders: []
    signal removeAsked(string address)
    Layout.fillWidth: true
    spacing: 2

    Repeater {
        model: list.senders
        delegate: RowLayout {
            id: sender
            required property string modelData
            readonly property TrustedSenders owner: sender.parent as TrustedSenders
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                // Addresses come from mail: shown as text.
                textFormat: Text.PlainText
                text: sender.modelData
                color: Theme.primary
                font.pixelSize: Theme.font(12)
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "removeTrusted:" + sender.modelData
                text: "⊖"
                onClicked: sender.owner.removeAsked(sender.modelData)
            }
        }
    }
}
