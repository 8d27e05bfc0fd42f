import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Dashboards

// Who fills the inbox over a period, with one-click ways out: unsubscribe
// and archive, archive all, file under Other, always important, pin.
Item {
    id: root
    objectName: "cleanupView"
    // The view's own rows; the engine's shared instance unless a test sets one.
    property CleanupModel cleanup: CleanupModel {}

    Column {
        id: head
        x: 28
        y: 14
        width: root.width - 56
        spacing: 14
        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, badge.height)
            IconBadge {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                symbol: "wand.and.stars"
                color: Theme.green
                size: 34
            }
            Column {
                id: titles
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: period.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: "Clean Up"
                    color: Theme.primary
                    font.pixelSize: Theme.font(22)
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: "Who fills your inbox. Unsubscribe or archive everything from a sender in one click."
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12.5)
                }
            }
            PeriodPicker {
                id: period
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                cleanup: root.cleanup
            }
        }

        Rectangle {
            id: bulkBar
            objectName: "bulkBar"
            visible: root.cleanup.selectedCount > 0
            width: parent.width
            height: bulkRow.implicitHeight + 20
            radius: 10
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)
            Row {
                id: bulkRow
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8
                Text {
                    objectName: "bulkCount"
                    anchors.verticalCenter: parent.verticalCenter
                    width: bulkRow.width - bulkButtons.width - 8
                    textFormat: Text.PlainText
                    text: root.cleanup.selectedCount + " selected"
                    color: Theme.primary
                    font.pixelSize: Theme.font(12.5)
                    font.weight: Font.DemiBold
                }
                Row {
                    id: bulkButtons
                    spacing: 8
                    Button {
                        objectName: "bulkUnsubscribe"
                        // Doubled: a single ampersand would mark a shortcut letter.
                        text: "Unsubscribe && Archive"
                        enabled: !root.cleanup.busy
                        onClicked: root.cleanup.unsubscribeSelected()
                    }
                    Button {
                        objectName: "bulkArchive"
                        text: "Archive All"
                        onClicked: root.cleanup.archiveSelected()
                    }
                    Button {
                        objectName: "bulkMoveToOther"
                        text: "Move to Other"
                        onClicked: root.cleanup.moveSelectedToOther()
                    }
                    Button {
                        objectName: "bulkClear"
                        text: "Clear"
                        onClicked: root.cleanup.clearSelection()
                    }
                }
            }
        }

        Text {
            objectName: "cleanupEmpty"
            visible: root.cleanup.count === 0
            topPadding: 20
            textFormat: Text.PlainText
            text: "No senders with more than one email in this period."
            color: Theme.secondary
        }
    }

    ListView {
        id: senders
        objectName: "cleanupList"
        x: 28
        anchors.top: head.bottom
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: root.width - 56
        clip: true
        spacing: 4
        model: root.cleanup
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        delegate: Rectangle {
            id: row
            required property int index
            required property string email
            required property string name
            required property string title
            required property int messageCount
            required property bool bulk
            required property bool canUnsubscribe
            required property bool selected
            required property string unreadText
            required property bool mostlyUnread
            required property real barFraction
            readonly property CleanupModel rows: ListView.view.model as CleanupModel
            objectName: "senderRow"
            width: ListView.view.width
            height: line.implicitHeight + 16
            radius: 12
            color: Theme.cardFill
            Row {
                id: line
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 12
                CheckBox {
                    id: box
                    objectName: "senderBox"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: row.selected
                    onToggled: row.rows.setSelected(row.email, checked)
                    // Drawn here: the style's picture of the mark outlives the
                    // window, and the program's leak check fails at exit.
                    indicator: Rectangle {
                        x: box.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 18
                        implicitHeight: 18
                        radius: 5
                        color: box.checked ? Theme.accent : "transparent"
                        border.color: box.checked ? Theme.accent : Theme.tertiary
                        Text {
                            anchors.centerIn: parent
                            visible: box.checked
                            textFormat: Text.PlainText
                            text: Theme.glyph("checkmark")
                            color: "white"
                            font.pixelSize: 12
                        }
                    }
                }
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.name
                    email: row.email
                    size: 28
                }
                Column {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    width: line.width - box.width - 28 - figures.width - actions.width - 4 * line.spacing
                    spacing: 3
                    Row {
                        width: parent.width
                        spacing: 6
                        Text {
                            objectName: "senderTitle"
                            width: Math.min(implicitWidth, parent.width - (pill.visible ? pill.width + 6 : 0))
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.title
                            color: Theme.primary
                            font.pixelSize: Theme.font(13)
                            font.weight: Font.DemiBold
                        }
                        Pill {
                            id: pill
                            objectName: "newsletterPill"
                            visible: row.bulk
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Newsletter"
                            tint: "#738499"
                        }
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: row.email
                        color: Theme.tertiary
                        font.pixelSize: Theme.font(11)
                    }
                    Item {
                        width: parent.width
                        height: 4
                        Rectangle {
                            objectName: "volumeBar"
                            height: 4
                            radius: 2
                            width: Math.max(4, row.barFraction * parent.width)
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0.0; color: Theme.accent }
                                GradientStop { position: 1.0; color: Theme.accentLight }
                            }
                        }
                    }
                }
                Column {
                    id: figures
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80
                    spacing: 1
                    Text {
                        objectName: "senderCount"
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        textFormat: Text.PlainText
                        text: String(row.messageCount)
                        color: Theme.primary
                        font.pixelSize: Theme.font(15)
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "senderUnread"
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        textFormat: Text.PlainText
                        text: row.unreadText
                        color: row.mostlyUnread ? Theme.orange : Theme.secondary
                        font.pixelSize: Theme.font(10.5)
                    }
                }
                Row {
                    id: actions
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Button {
                        objectName: "rowUnsubscribe"
                        visible: row.canUnsubscribe
                        enabled: !row.rows.busy
                        text: "Unsubscribe"
                        font.pixelSize: Theme.font(11)
                        onClicked: row.rows.unsubscribeRow(row.index)
                    }
                    Button {
                        objectName: "rowArchive"
                        text: "Archive All"
                        font.pixelSize: Theme.font(11)
                        onClicked: row.rows.archiveRow(row.index)
                    }
                    ToolButton {
                        objectName: "rowMore"
                        width: 24
                        text: "\u2026"
                        onClicked: more.popup()
                        ThemeMenu {
                            id: more
                            MenuItem {
                                objectName: "rowMoveToOther"
                                text: "Move to Other"
                                onTriggered: row.rows.moveRowToOther(row.index)
                            }
                            MenuItem {
                                objectName: "rowAlwaysImportant"
                                text: "Always Important"
                                onTriggered: row.rows.alwaysImportant(row.index)
                            }
                            MenuItem {
                                objectName: "rowPin"
                                text: "Pin to Top"
                                onTriggered: row.rows.pinToTop(row.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
