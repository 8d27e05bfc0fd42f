import QtQuick
import Quirn.Theme
import Quirn.Compose

// The draft's attachments as chips, each with its size and a button that
// removes it. Shown while there is at least one.
Item {
    id: row
    objectName: "attachmentsRow"
    required property ComposeModel model
    visible: row.model.attachmentChips.length > 0
    implicitHeight: visible ? chips.implicitHeight + 12 : 0
    clip: true
    Row {
        id: chips
        x: 18
        y: 6
        spacing: 8
        Repeater {
            model: row.model.attachmentChips
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                readonly property AttachmentsRow owner: chip.parent ? chip.parent.parent as AttachmentsRow : null
                objectName: "attachmentChip"
                implicitWidth: chipRow.implicitWidth + 20
                implicitHeight: chipRow.implicitHeight + 12
                width: implicitWidth
                height: implicitHeight
                radius: height / 2
                color: Theme.cardFill
                Row {
                    id: chipRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text { textFormat: Text.PlainText; text: Theme.glyph("doc"); color: Theme.secondary; font.pixelSize: Theme.font(12) }
                    Text { textFormat: Text.PlainText; text: chip.modelData.filename; color: Theme.primary; font.pixelSize: Theme.font(12) }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: chip.modelData.size
                        color: Theme.tertiary
                        font.pixelSize: Theme.font(10.5)
                    }
                    Text {
                        objectName: "attachmentRemove"
                        textFormat: Text.PlainText
                        text: Theme.glyph("xmark")
                        color: Theme.secondary
                        font.pixelSize: Theme.font(11)
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -4
                            onClicked: if (chip.owner) chip.owner.model.removeAttachment(chip.index)
                        }
                    }
                }
            }
        }
    }
}
