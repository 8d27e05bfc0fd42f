import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Sidebar

// The "Sidebar" tab of the settings: every place of the sidebar in the
// user's order, each with its tick; rows move by their handle. Each change
// is stored at once.
Item {
    id: root
    objectName: "sidebarSettings"
    implicitWidth: 460
    implicitHeight: 560
    property SidebarSettingsModel entries: SidebarSettingsModel { }

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        Text {
            textFormat: Text.PlainText
            text: "Drag to reorder. Untick what you don't need."
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
        }
        Rectangle {
            width: parent.width
            height: parent.height - resetRow.height - 40
            radius: 8
            color: Theme.cardFill
            border.width: 1
            border.color: Theme.cardStroke
            ListView {
                id: list
                objectName: "sidebarEditorList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                model: root.entries
                delegate: Rectangle {
                    id: entryRow
                    required property int index
                    required property string raw
                    required property string title
                    required property string symbol
                    required property bool shown
                    readonly property SidebarSettingsModel entries: entryRow.ListView.view.model as SidebarSettingsModel
                    objectName: "sidebarEntry:" + raw
                    width: ListView.view.width
                    height: 30
                    color: index % 2 === 1 ? Theme.primaryAt(0.03) : "transparent"
                    Row {
                        x: 6
                        height: parent.height
                        spacing: 10
                        // A drawn tick: the style's check box paints a
                        // picture whose texture outlives the window (Qt 6.4).
                        Rectangle {
                            id: tick
                            objectName: "entryShown"
                            readonly property bool checked: entryRow.shown
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            radius: 4
                            color: tick.checked ? Theme.accent : "transparent"
                            border.width: tick.checked ? 0 : 1
                            border.color: Theme.secondary
                            Text {
                                anchors.centerIn: parent
                                visible: tick.checked
                                textFormat: Text.PlainText
                                text: Theme.glyph("checkmark")
                                color: "white"
                                font.pixelSize: Theme.font(11)
                                font.bold: true
                            }
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -4
                                onClicked: entryRow.entries.setShown(entryRow.index, !tick.checked)
                            }
                        }
                        Text {
                            width: 18
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                            text: Theme.glyph(entryRow.symbol)
                            color: Theme.secondary
                            font.pixelSize: Theme.font(13)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: entryRow.title
                            color: Theme.primary
                            font.pixelSize: Theme.font(13)
                        }
                    }
                    Text {
                        id: handle
                        objectName: "entryHandle"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: Theme.glyph("line.3.horizontal")
                        color: Theme.tertiary
                        font.pixelSize: Theme.font(13)
                    }
                    MouseArea {
                        anchors.fill: handle
                        anchors.margins: -6
                        cursorShape: Qt.SizeVerCursor
                        preventStealing: true
                        onReleased: (mouse) => {
                            const p = mapToItem(list.contentItem, mouse.x, mouse.y)
                            let over = list.indexAt(p.x, p.y)
                            if (over < 0) over = p.y < 0 ? 0 : list.count - 1
                            if (over === entryRow.index) return
                            // A list move puts the row before the target; going
                            // down it takes the place of the row it is let go on.
                            entryRow.entries.move(entryRow.index, over > entryRow.index ? over + 1 : over)
                        }
                    }
                }
            }
        }
        Row {
            id: resetRow
            width: parent.width
            layoutDirection: Qt.RightToLeft
            Button {
                objectName: "resetSidebar"
                text: "Reset Sidebar"
                onClicked: root.entries.reset()
            }
        }
    }
}
