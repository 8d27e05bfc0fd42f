import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Dashboards
import Quirn.List

// The day's dashboard: date, greeting and summary, the four count cards, the
// AI brief on request, then the meetings and the conversations that need the
// user. Every row opens its message.
Flickable {
    id: root
    objectName: "briefView"
    required property MainWindowState mainState
    readonly property BriefModel model: briefModel
    BriefModel { id: briefModel; mainState: root.mainState }
    clip: true
    contentWidth: width
    contentHeight: column.height + 30
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    component Section: Panel {
        id: section
        required property string panel
        required property var rows
        Layout.fillWidth: true
        visible: section.rows.length > 0
        Column {
            width: parent.width
            spacing: 2
            Repeater {
                model: section.rows
                delegate: BriefRow {
                    required property var modelData
                    required property int index
                    width: parent.width
                    row: modelData
                    action: function() { briefModel.openRow(section.panel, index) }
                }
            }
        }
    }

    ColumnLayout {
        id: column
        width: Math.min(root.width - 72, 820)
        x: (root.width - width) / 2
        spacing: 18
        ColumnLayout {
            Layout.topMargin: 14
            spacing: 4
            Text {
                objectName: "briefDate"
                textFormat: Text.PlainText
                text: briefModel.dateLine
                color: Theme.accent
                font.pixelSize: Theme.font(11)
                font.weight: Font.DemiBold
                font.letterSpacing: 0.8
            }
            Text {
                objectName: "briefGreeting"
                textFormat: Text.PlainText
                text: briefModel.greeting
                color: Theme.primary
                font.pixelSize: Theme.font(28)
                font.weight: Font.Bold
            }
            Text {
                objectName: "briefSummary"
                textFormat: Text.PlainText
                text: briefModel.summary
                color: Theme.secondary
                font.pixelSize: Theme.font(13.5)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            CountCard {
                objectName: "cardReplies"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                count: briefModel.repliesCount; label: "Need your reply"; tint: briefModel.blue
                onClicked: briefModel.showMailbox("replies")
            }
            CountCard {
                objectName: "cardUnread"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                count: briefModel.unreadCount; label: "Unread from people"; tint: Theme.orange
                onClicked: briefModel.showMailbox("unread")
            }
            CountCard {
                objectName: "cardWaiting"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                count: briefModel.waitingCount; label: "Waiting on others"; tint: Theme.purple
                onClicked: briefModel.showMailbox("waiting")
            }
            CountCard {
                objectName: "cardMeetings"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                count: briefModel.meetingsCount; label: "Meetings soon"; tint: Theme.teal
            }
        }
        Panel {
            objectName: "aiPanel"
            Layout.fillWidth: true
            title: "AI briefing"
            symbol: "sparkles"
            color: Theme.violet
            Item {
                width: parent.width
                implicitHeight: briefModel.hasAIText ? aiText.implicitHeight
                              : briefModel.aiBusy ? busyRow.implicitHeight : idleRow.implicitHeight
                TextEdit {
                    id: aiText
                    objectName: "aiText"
                    visible: briefModel.hasAIText
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    // The AI's words are shown as they are, never as markup.
                    textFormat: TextEdit.PlainText
                    text: briefModel.aiText
                    color: Theme.primary
                    font.pixelSize: Theme.font(13)
                }
                Row {
                    id: busyRow
                    objectName: "aiBusy"
                    visible: !briefModel.hasAIText && briefModel.aiBusy
                    spacing: 8
                    BusyIndicator { width: 18; height: 18; running: busyRow.visible }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "Reading your mail\u2026"
                        color: Theme.secondary
                    }
                }
                RowLayout {
                    id: idleRow
                    visible: !briefModel.hasAIText && !briefModel.aiBusy
                    width: parent.width
                    Text {
                        objectName: "aiLine"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: briefModel.aiError.length > 0 ? briefModel.aiError : "A short summary of what needs you today."
                        color: briefModel.aiError.length > 0 ? Theme.orange : Theme.secondary
                        font.pixelSize: Theme.font(12.5)
                    }
                    Button {
                        objectName: "writeBrief"
                        text: "Write My Brief"
                        onClicked: briefModel.writeBrief()
                    }
                }
            }
        }
        Section { objectName: "meetingsPanel"; panel: "meetings"; rows: briefModel.meetings; title: "Meetings"; symbol: "calendar"; color: Theme.teal }
        Section { objectName: "repliesPanel"; panel: "replies"; rows: briefModel.replies; title: "Waiting on your reply"; symbol: "arrowshape.turn.up.left.fill"; color: briefModel.blue }
        Section { objectName: "unreadPanel"; panel: "unread"; rows: briefModel.unread; title: "Unread from people"; symbol: "person.fill"; color: Theme.orange }
        Section { objectName: "waitingPanel"; panel: "waiting"; rows: briefModel.waiting; title: "You're waiting on"; symbol: "hourglass"; color: Theme.purple }
        Section { objectName: "receiptsPanel"; panel: "receipts"; rows: briefModel.receipts; title: "New receipts"; symbol: "creditcard.fill"; color: Theme.green }
    }
}
