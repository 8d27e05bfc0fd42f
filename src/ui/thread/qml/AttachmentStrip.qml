import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// A message's attachments as a row of chips: a click opens one, its menu
// opens or saves it, a drag carries the file.
Flickable {
    id: root

    required property AttachmentStripModel files
    // The chip whose file waits for the user's answer (save or run).
    property int pendingRow: -1

    implicitHeight: chips.implicitHeight
    contentWidth: chips.implicitWidth
    contentHeight: chips.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: chips
        spacing: 8
        Repeater {
            model: root.files
            delegate: Rectangle {
                id: chip
                required property int index
                required property string name
                required property string sizeText
                required property string iconName
                required property string safeName
                objectName: "chip" + index
                // The row, then the flickable's content, then the strip.
                readonly property AttachmentStrip strip: chip.parent.parent.parent as AttachmentStrip
                width: Math.min(240, content.implicitWidth + 20)
                implicitHeight: content.implicitHeight + 14
                radius: 10
                color: Theme.cardFill
                border.width: 1
                border.color: Theme.cardStroke

                RowLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 8
                    // The desktop theme's icon of the file's type; clicks
                    // go to the chip's own area above.
                    Button {
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        padding: 0
                        flat: true
                        focusPolicy: Qt.NoFocus
                        display: AbstractButton.IconOnly
                        icon.name: chip.iconName
                        icon.width: 26
                        icon.height: 26
                        icon.color: "transparent"
                        background: null
                    }
                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true
                        Layout.maximumWidth: 240 - 20 - 34
                        Text {
                            objectName: "chipName"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: chip.name
                            color: Theme.primary
                            font.pixelSize: Theme.font(12)
                            font.weight: Font.Medium
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: chip.sizeText
                            color: Theme.secondary
                            font.pixelSize: Theme.font(10.5)
                        }
                    }
                }

                MouseArea {
                    id: area
                    objectName: "chipArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: function (mouse) {
                        if (mouse.button === Qt.RightButton)
                            chipMenu.popup();
                        else
                            chip.strip.open(chip.index);
                    }
                }

                // Dragged out as the written file's address.
                Drag.dragType: Drag.Automatic
                Drag.supportedActions: Qt.CopyAction
                Drag.active: dragHandler.active
                Drag.mimeData: ({ "text/uri-list": chip.dragURL })
                property string dragURL: ""
                DragHandler {
                    id: dragHandler
                    target: null
                    onActiveChanged: if (dragHandler.active) chip.dragURL = String(chip.strip.files.dragURL(chip.index))
                }

                ThemeMenu {
                    id: chipMenu
                    objectName: "chipMenu"
                    MenuItem {
                        objectName: "openItem"
                        text: "Open"
                        onTriggered: chip.strip.open(chip.index)
                    }
                    MenuItem {
                        objectName: "saveAsItem"
                        text: "Save As…"
                        onTriggered: chip.strip.saveAs(chip.index, chip.safeName)
                    }
                }
            }
        }
    }

    function open(row: int) {
        if (root.files.open(row) === "confirm") {
            root.pendingRow = row;
            runConfirm.open();
        }
    }

    function saveAs(row: int, name: string) {
        root.pendingRow = row;
        saveDialog.selectedFile = saveDialog.currentFolder + "/" + name;
        saveDialog.open();
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        title: "Save As…"
        onAccepted: root.files.saveAs(root.pendingRow, saveDialog.selectedFile)
    }

    RunConfirmDialog {
        id: runConfirm
        objectName: "runConfirm"
        title: "Open a program from this email?"
        message: "This attachment can run on your computer. Open it only if you trust the sender."
        buttonNames: "runConfirm"
        preferredWidth: 420
        onAccepted: root.files.openAnyway(root.pendingRow)
    }
}
