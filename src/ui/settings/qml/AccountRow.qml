import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// One account of the Accounts tab: its dot, address and state, the sync
// switch, Edit… and removal. The handle at the left drags it to another place.
RowLayout {
    id: row
    required property int index
    required property string accountID
    required property string email
    required property color dotColor
    required property bool accountEnabled
    required property string status
    required property bool statusIsError
    signal toggled(string id, bool on)
    signal editAsked(string id)
    signal removeAsked(string id, string email)
    signal dragged(int from, real sceneY)
    objectName: "accountRow:" + row.email
    spacing: 10
    Layout.fillWidth: true
    implicitHeight: 40

    Text {
        objectName: "accountHandle:" + row.email
        textFormat: Text.PlainText
        text: "≡"
        color: Theme.tertiary
        font.pixelSize: Theme.font(15)
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            // The page would take the drag for a scroll.
            preventStealing: true
            onReleased: mouse => row.dragged(row.index, mapToItem(null, mouse.x, mouse.y).y)
        }
    }
    Rectangle {
        width: 10
        height: 10
        radius: 5
        color: row.dotColor
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: row.email
            color: Theme.primary
            font.pixelSize: Theme.font(13)
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        Text {
            objectName: "accountStatus:" + row.email
            Layout.fillWidth: true
            // Server errors are shown as the server wrote them.
            textFormat: Text.PlainText
            text: row.status
            color: row.statusIsError ? Theme.orange : Theme.secondary
            font.pixelSize: Theme.font(11)
            elide: Text.ElideRight
        }
    }
    Switch {
        objectName: "accountSwitch:" + row.email
        checked: row.accountEnabled
        onToggled: {
            row.toggled(row.accountID, checked);
            checked = Qt.binding(() => row.accountEnabled);
        }
    }
    Button {
        objectName: "accountEdit:" + row.email
        text: "Edit…"
        onClicked: row.editAsked(row.accountID)
    }
    ToolButton {
        objectName: "accountRemove:" + row.email
        text: "⊖"
        palette.buttonText: Theme.orange
        onClicked: row.removeAsked(row.accountID, row.email)
    }
}
