import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// Above the provider tiles: the mail accounts this computer's online
// accounts already know, one chip each; a chip fills in the form.
ColumnLayout {
    id: row
    signal picked(string email, string kind)
    readonly property SystemAccountsScan scanModel: scan
    spacing: 6

    SystemAccountsScan { id: scan }

    Text {
        objectName: "importButton"
        textFormat: Text.PlainText
        text: Theme.glyph("square.and.arrow.down") + " Import from Online Accounts"
        color: Theme.accent
        font.pixelSize: Theme.font(12.5)
        font.weight: Font.Medium
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: scan.runImport()
        }
    }

    RowLayout {
        objectName: "importHint"
        visible: scan.open && scan.state === "needsPermission"
        Layout.fillWidth: true
        spacing: 8
        Text { Layout.alignment: Qt.AlignTop; textFormat: Text.PlainText; text: Theme.glyph("lock.fill"); color: Theme.secondary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: "To see the accounts on this computer, allow Quirn to read Online Accounts, then click Import again."
                color: Theme.secondary
                font.pixelSize: Theme.font(12)
            }
            Button {
                visible: scan.canOpenSettings
                text: "Open Online Accounts Settings"
                onClicked: scan.openSettings()
            }
        }
    }

    Text {
        objectName: "importEmpty"
        visible: scan.open && scan.state === "found" && scan.chips.length === 0
        textFormat: Text.PlainText
        text: "No mail accounts found on this computer."
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
    }

    Flow {
        objectName: "importChips"
        visible: scan.open && scan.chips.length > 0
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: scan.chips
            delegate: ImportChip {
                id: chip
                onChosen: (email, kind) => (chip.parent.parent as SystemAccountsRow).picked(email, kind)
            }
        }
    }
}
