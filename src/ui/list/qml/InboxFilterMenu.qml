import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The inbox's filter: its title and the other half's unread count, and a
// menu of the filters with their counts, read when it opens.
Rectangle {
    id: root
    required property ListToolbarModel toolbar
    objectName: "inboxFilter"
    implicitWidth: label.implicitWidth + 18
    width: implicitWidth
    height: 24
    radius: 12
    color: Theme.primaryAt(0.07)
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 4
        Text {
            objectName: "inboxFilterTitle"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: root.toolbar.filterTitle
            color: Theme.primary
            font.pixelSize: Theme.font(12)
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "inboxFilterBadge"
            anchors.verticalCenter: parent.verticalCenter
            visible: text !== ""
            textFormat: Text.PlainText
            text: root.toolbar.badgeText
            color: Theme.secondary
            font.pixelSize: Theme.font(11.5)
            font.weight: Font.Medium
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "\u2304"
            color: Theme.secondary
            font.pixelSize: Theme.font(9)
            font.weight: Font.Bold
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            menu.items = root.toolbar.filterItems()
            menu.open()
        }
    }
    Popup {
        id: menu
        property var items: []
        objectName: "inboxFilterMenu"
        y: root.height + 4
        modal: true
        focus: true
        dim: false
        padding: 4
        background: Rectangle { radius: 8; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }
        FilterColumn {
            toolbar: root.toolbar
            onChosen: menu.close()
            Repeater {
                model: menu.items
                Item {
                    id: entry
                    required property var modelData
                    objectName: entry.modelData.divider ? "inboxFilterDivider" : "inboxFilterItem"
                    width: 200
                    height: entry.modelData.divider ? 9 : 26
                    Rectangle {
                        visible: entry.modelData.divider
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.cardStroke
                    }
                    Rectangle {
                        visible: !entry.modelData.divider
                        anchors.fill: parent
                        radius: 5
                        color: area.containsMouse ? Theme.primaryAt(0.08) : "transparent"
                    }
                    Text {
                        visible: !entry.modelData.divider
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: entry.modelData.checked ? Theme.glyph("checkmark") : ""
                        color: Theme.primary
                        font.pixelSize: Theme.font(12)
                    }
                    Text {
                        objectName: "inboxFilterItemText"
                        visible: !entry.modelData.divider
                        x: 24
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: entry.modelData.divider ? "" : entry.modelData.text
                        color: Theme.primary
                        font.pixelSize: Theme.font(13)
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        enabled: !entry.modelData.divider
                        hoverEnabled: true
                        onClicked: {
                            const list = entry.parent as FilterColumn
                            list.toolbar.chooseFilter(entry.modelData.item)
                            list.chosen()
                        }
                    }
                }
            }
        }
    }
}
