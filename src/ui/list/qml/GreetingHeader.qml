import QtQuick
import Quirn.Theme
import Quirn.List

// The list's header in greeting mode: the greeting, today's date and the
// mailbox with its filter, the toolbar, and today's meetings.
Item {
    id: root
    required property MainWindowState mainState
    required property ListToolbarModel toolbar
    objectName: "greetingHeader"
    implicitHeight: column.implicitHeight + 20
    GreetingModel { id: greetingModel; mainState: root.mainState }
    Column {
        id: column
        x: 22
        y: 16
        width: root.width - 44
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(words.implicitHeight, actions.height)
            Column {
                id: words
                spacing: 4
                Text {
                    objectName: "greeting"
                    textFormat: Text.PlainText
                    text: root.mainState.greetingText
                    color: Theme.primary
                    font.pixelSize: Theme.font(22)
                    font.weight: Font.Bold
                }
                Row {
                    spacing: 6
                    Text {
                        objectName: "greetingDate"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: greetingModel.dateText
                        color: Theme.secondary
                        font.pixelSize: Theme.font(12.5)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "\u00B7"
                        color: Theme.secondary
                        font.pixelSize: Theme.font(12.5)
                    }
                    Text {
                        objectName: "greetingMailbox"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: greetingModel.mailboxTitle
                        color: Theme.primary
                        font.pixelSize: Theme.font(12.5)
                        font.weight: Font.DemiBold
                    }
                    InboxFilterMenu {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.toolbar.filterShown
                        toolbar: root.toolbar
                    }
                }
            }
            ListActions {
                id: actions
                anchors.right: parent.right
                mainState: root.mainState
                toolbar: root.toolbar
            }
        }
        Flickable {
            objectName: "meetingStrip"
            visible: cards.count > 0
            width: parent.width
            height: visible ? strip.height : 0
            contentWidth: strip.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            MeetingStrip {
                id: strip
                greeting: greetingModel
                Repeater {
                    id: cards
                    model: greetingModel.meetings
                    MeetingCard { }
                }
            }
        }
    }
}
