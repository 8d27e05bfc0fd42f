import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// Mail waiting for a later send time and mail that failed, with Send Now or
// Retry and Cancel. Its texts can be selected and copied.
Item {
    id: root
    required property MainWindowState mainState
    objectName: "scheduledView"
    ScheduledModel { id: outbox; mainState: root.mainState }

    Column {
        id: head
        x: 28
        y: 28
        width: root.width - 56
        spacing: 14
        Row {
            spacing: 12
            IconBadge { anchors.verticalCenter: parent.verticalCenter; symbol: "paperplane.fill"; color: Theme.teal; size: 34 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: "Scheduled"
                    color: Theme.primary
                    font.pixelSize: Theme.font(22)
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    text: "Messages waiting to be sent, and any that failed."
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12.5)
                }
            }
        }
        Text {
            objectName: "scheduledEmpty"
            visible: outbox.count === 0
            topPadding: 20
            textFormat: Text.PlainText
            text: "Nothing scheduled. Use Send Later in a new message to pick a time."
            color: Theme.secondary
        }
    }

    ListView {
        id: items
        objectName: "scheduledList"
        x: 28
        anchors.top: head.bottom
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: root.width - 56
        clip: true
        spacing: 8
        model: outbox
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: Rectangle {
            id: item
            required property string outboxID
            required property string subject
            required property string toLine
            required property string errorText
            required property bool failed
            required property string stateText
            objectName: "outboxRow"
            width: ListView.view.width
            height: line.implicitHeight + 24
            radius: 12
            color: Theme.cardFill
            Row {
                id: line
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: Theme.glyph(item.failed ? "exclamationmark.triangle.fill" : "clock")
                    color: item.failed ? Theme.orange : Theme.teal
                    font.pixelSize: Theme.font(14)
                }
                Column {
                    id: texts
                    anchors.verticalCenter: parent.verticalCenter
                    width: line.width - x - trailing.width - 12
                    spacing: 2
                    TextEdit {
                        objectName: "outboxSubject"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: item.subject
                        color: Theme.primary
                        font.pixelSize: Theme.font(13)
                        font.weight: Font.DemiBold
                    }
                    TextEdit {
                        objectName: "outboxTo"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: item.toLine
                        color: Theme.secondary
                        font.pixelSize: Theme.font(12)
                    }
                    TextEdit {
                        objectName: "outboxError"
                        visible: item.errorText !== ""
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: item.errorText
                        color: Theme.orange
                        font.pixelSize: Theme.font(11.5)
                    }
                }
                Row {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    TextEdit {
                        objectName: "outboxState"
                        anchors.verticalCenter: parent.verticalCenter
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        text: item.stateText
                        color: Theme.secondary
                        font.pixelSize: Theme.font(12)
                    }
                    TextButton {
                        objectName: "outboxRetry"
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.failed ? "Retry" : "Send Now"
                        onClicked: (item.ListView.view.model as ScheduledModel).retry(item.outboxID)
                    }
                    TextButton {
                        objectName: "outboxCancel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Cancel"
                        onClicked: (item.ListView.view.model as ScheduledModel).cancel(item.outboxID)
                    }
                }
            }
        }
    }
}
