import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// Moves the targeted messages into a folder of their account, found by
// typing part of its name.
Popup {
    id: sheet
    required property MainWindowState mainState
    objectName: "movePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 380
    padding: 18
    modal: true
    focus: true
    visible: picker.shown
    onAboutToShow: { picker.prepare(); field.forceActiveFocus() }
    onClosed: picker.closed()
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }
    MovePickerModel { id: picker; mainState: sheet.mainState }

    Column {
        width: sheet.availableWidth
        spacing: 10
        Text {
            textFormat: Text.PlainText
            text: "Move to\u2026"
            color: Theme.primary
            font.pixelSize: Theme.font(15)
            font.weight: Font.Bold
        }
        TextField {
            id: field
            objectName: "moveQuery"
            width: parent.width
            placeholderText: "Folder"
            text: picker.query
            onTextEdited: picker.query = text
        }
        ListView {
            id: folders
            objectName: "moveFolders"
            width: parent.width
            height: 300
            clip: true
            spacing: 2
            model: picker
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: Rectangle {
                id: folder
                required property int index
                required property string path
                required property string glyph
                required property color tint
                required property string accountText
                objectName: "moveFolder"
                width: ListView.view.width - 12
                height: 28
                radius: 6
                color: area.containsMouse ? Theme.primaryAt(0.06) : "transparent"
                Text {
                    x: 8
                    width: 20
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: folder.glyph
                    color: folder.tint
                    font.pixelSize: Theme.font(13)
                }
                Text {
                    objectName: "moveFolderPath"
                    x: 32
                    width: parent.width - x - accountLabel.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: folder.path
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                    elide: Text.ElideRight
                }
                Text {
                    id: accountLabel
                    objectName: "moveFolderAccount"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: folder.accountText
                    color: Theme.tertiary
                    font.pixelSize: Theme.font(11)
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: (folder.ListView.view.model as MovePickerModel).choose(folder.index)
                }
            }
        }
        Row {
            anchors.right: parent.right
            TextButton { objectName: "moveCancel"; text: "Cancel"; onClicked: sheet.close() }
        }
    }
}
