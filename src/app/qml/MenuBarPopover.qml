import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.App

// The tray item's popover: unread conversations, pinned people and one quick
// reply, without bringing the main window forward. Subjects, names and
// snippets are shown as plain text. It hides when it loses activation.
Window {
    id: pop
    objectName: "menuBarPopover"
    required property MenuBarModel model
    width: 380
    height: 520
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: Theme.canvasColor

    onVisibleChanged: pop.model.shown = pop.visible
    onActiveChanged: if (!pop.active && pop.visible) pop.hide()

    Connections {
        target: pop.model
        function onCloseRequested() { pop.hide() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            // The tile drawn rather than the picture: a window that lives for
            // the run and hides keeps a picture's texture past its end.
            Rectangle {
                objectName: "brandMark"
                implicitWidth: 22
                implicitHeight: 22
                radius: 6
                color: Theme.tint
                Text {
                    anchors.centerIn: parent
                    text: "Q"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: Theme.font(13)
                    font.weight: Font.Bold
                }
            }
            Text {
                text: "Quirn"
                textFormat: Text.PlainText
                color: Theme.primary
                font.pixelSize: Theme.font(14)
                font.weight: Font.Bold
            }
            Item { Layout.fillWidth: true }
            Repeater {
                model: [
                    { name: "newMessage", glyph: "\u270E", help: "New Message" },
                    { name: "markAllRead", glyph: "\u2713", help: "Mark All as Read" },
                    { name: "openQuirn", glyph: "\u25A2", help: "Open Quirn" }
                ]
                delegate: ToolButton {
                    id: headerButton
                    required property var modelData
                    objectName: headerButton.modelData.name
                    flat: true
                    text: headerButton.modelData.glyph
                    font.pixelSize: Theme.font(13)
                    ToolTip.visible: headerButton.hovered
                    ToolTip.text: headerButton.modelData.help
                    Accessible.name: headerButton.modelData.help
                    onClicked: {
                        if (headerButton.modelData.name === "newMessage") pop.model.newMessage()
                        else if (headerButton.modelData.name === "markAllRead") pop.model.markAllRead()
                        else pop.model.openMainWindow()
                    }
                }
            }
        }

        Flickable {
            objectName: "pinStrip"
            visible: pop.model.pins.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: pinRow.height
            Layout.bottomMargin: 8
            contentWidth: pinRow.width
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            Row {
                id: pinRow
                leftPadding: 14
                rightPadding: 14
                spacing: 12
                // Rows by address: a change of a badge keeps the delegates.
                Repeater {
                    model: pop.model.pinRows
                    delegate: MenuBarPin {}
                    onItemAdded: (index, item) => (item as MenuBarPin).opened.connect(pop.model.openPin)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.cardStroke
        }

        ListView {
            id: list
            objectName: "unreadList"
            visible: list.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            topMargin: 8
            bottomMargin: 8
            model: pop.model
            ScrollBar.vertical: ScrollBar {}
            delegate: MenuBarEntry {
                menu: ListView.view.model as MenuBarModel
                x: 8
                width: ListView.view.width - 16
            }
        }

        ColumnLayout {
            objectName: "caughtUp"
            visible: list.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            Item { Layout.fillHeight: true }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "\u2610"
                textFormat: Text.PlainText
                color: Theme.tertiary
                font.pixelSize: Theme.font(30)
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "You're all caught up"
                textFormat: Text.PlainText
                color: Theme.secondary
                font.pixelSize: Theme.font(13)
                font.weight: Font.Medium
            }
            Item { Layout.fillHeight: true }
        }
    }
}
