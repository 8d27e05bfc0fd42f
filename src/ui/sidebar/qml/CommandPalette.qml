import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Settings
import Quirn.Sidebar

// The command palette: one field that filters the commands and searches the
// mail, here and then on the servers; the arrows move one highlight over all
// rows and Return runs or opens it.
Popup {
    id: sheet
    required property CommandPaletteModel paletteModel
    objectName: "sheet:Command Palette"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 640
    height: 480
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    visible: AppState.showPalette
    onOpened: field.forceActiveFocus()
    onClosed: if (AppState.showPalette) AppState.showPalette = false
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }

    Column {
        anchors.fill: parent
        Row {
            id: searchRow
            width: parent.width
            height: field.implicitHeight + 32
            leftPadding: 16
            rightPadding: 16
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: Theme.glyph("magnifyingglass")
                color: Theme.secondary
                font.pixelSize: Theme.font(16)
            }
            TextField {
                id: field
                objectName: "paletteField"
                anchors.verticalCenter: parent.verticalCenter
                width: searchRow.width - 32 - 20 - esc.width - 26
                placeholderText: "Search mail or type a command\u2026"
                font.pixelSize: Theme.font(17)
                background: Item {}
                text: sheet.paletteModel.query
                onTextEdited: sheet.paletteModel.query = text
                Keys.onDownPressed: sheet.paletteModel.moveHighlight(1)
                Keys.onUpPressed: sheet.paletteModel.moveHighlight(-1)
                onAccepted: sheet.paletteModel.submit()
            }
            KeyCap { id: esc; anchors.verticalCenter: parent.verticalCenter; key: "esc" }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.cardStroke }
        PaletteResults {
            paletteModel: sheet.paletteModel
            width: parent.width
            height: parent.height - searchRow.height - 1
        }
    }
}
