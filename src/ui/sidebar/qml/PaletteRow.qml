import QtQuick
import Quirn.Theme
import Quirn.Sidebar

// One row of the palette: a section header, a command, a message or the
// line that says the servers found nothing.
Item {
    id: row
    required property var modelData
    readonly property CommandPaletteModel paletteModel: (row.ListView.view as PaletteResults).paletteModel
    width: ListView.view.width
    readonly property string kind: modelData.kind
    readonly property bool lit: modelData.position >= 0 && modelData.position === row.paletteModel.highlighted
    objectName: "paletteRow:" + kind
    implicitHeight: kind === "header" ? headerText.implicitHeight + (modelData.title === "Commands" ? 8 : 10) + 4
                  : kind === "note" ? noteText.implicitHeight + 8
                  : kind === "command" ? 30 : 40

    Row {
        visible: row.kind === "header"
        x: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        spacing: 6
        Text {
            id: headerText
            textFormat: Text.PlainText
            text: row.kind === "header" ? row.modelData.title : ""
            color: Theme.secondary
            font.pixelSize: Theme.font(11)
            font.weight: Font.DemiBold
        }
        SyncSpinner { visible: row.kind === "header" && row.modelData.busy; size: 12 }
    }
    Text {
        id: noteText
        visible: row.kind === "note"
        x: 12
        y: 4
        width: row.width - 24
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: row.kind === "note" ? row.modelData.title : ""
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
    }
    Rectangle {
        visible: row.kind === "command" || row.kind === "message"
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 8
        color: row.lit ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
                       : hover.hovered ? Theme.cardFill : "transparent"
        HoverHandler { id: hover }
        TapHandler { onTapped: row.paletteModel.activate(row.modelData.position) }
        Row {
            visible: row.kind === "command"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                width: 22
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: row.kind === "command" ? row.modelData.glyph : ""
                color: Theme.secondary
                font.pixelSize: Theme.font(13)
            }
            Text {
                textFormat: Text.PlainText
                text: row.kind === "command" ? row.modelData.title : ""
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
            }
        }
        KeyCap {
            visible: row.kind === "command" && row.modelData.shortcut !== ""
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            key: row.kind === "command" ? row.modelData.shortcut : ""
        }
        Row {
            visible: row.kind === "message"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Avatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 26
                name: row.kind === "message" ? row.modelData.name : ""
                email: row.kind === "message" ? row.modelData.email : ""
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: row.width - 70
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: row.kind === "message" ? row.modelData.line1 : ""
                    color: Theme.primary
                    font.pixelSize: Theme.font(12.5)
                }
                Text {
                    width: row.width - 70
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: row.kind === "message" ? row.modelData.line2 : ""
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11.5)
                }
            }
        }
    }
}
