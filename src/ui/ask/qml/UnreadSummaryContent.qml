import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Ask

// What the unread summary sheet shows during one showing.
ColumnLayout {
    id: root
    readonly property UnreadSummaryModel summary: summaryModel
    signal dismissRequested()
    objectName: "unreadSummaryContent"
    spacing: 12

    UnreadSummaryModel { id: summaryModel }
    Component.onCompleted: summaryModel.load()

    Text {
        textFormat: Text.PlainText
        text: "Your unread mail"
        color: Theme.primary
        font.pixelSize: Theme.font(17)
        font.bold: true
    }
    RowLayout {
        visible: summaryModel.loading
        spacing: 8
        BusyIndicator {
            running: summaryModel.loading
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        Text {
            objectName: "summaryLoading"
            textFormat: Text.PlainText
            text: "Reading your unread mail…"
            color: Theme.secondary
            font.pixelSize: Theme.font(12.5)
        }
    }
    ScrollView {
        visible: summaryModel.text.length > 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        TextEdit {
            objectName: "summaryText"
            width: root.width - 16
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: summaryModel.text
            color: Theme.primary
            font.pixelSize: Theme.font(13.5)
        }
    }
    TextEdit {
        objectName: "summaryError"
        visible: summaryModel.error.length > 0
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        text: summaryModel.error
        color: "orange"
        font.pixelSize: Theme.font(12)
    }
    Item { visible: summaryModel.text.length === 0; Layout.fillHeight: true }
    Button {
        objectName: "summaryDone"
        Layout.alignment: Qt.AlignRight
        text: "Done"
        onClicked: root.dismissRequested()
    }
}
