import QtQuick
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The AI's summary of the conversation on a violet card; shown only while
// there is one. The text is plain and can be selected.
Rectangle {
    id: card
    required property ConversationSummary summary

    objectName: "summaryCard"
    visible: card.summary.hasSummary
    implicitHeight: card.visible ? column.implicitHeight + 28 : 0
    radius: 14
    color: Qt.alpha(Theme.violet, 0.07)
    border.width: 1
    border.color: Qt.alpha(Theme.violet, 0.22)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                text: Theme.glyph("sparkles") + " Summary"
                color: Theme.violet
                font.pixelSize: Theme.font(12)
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            QuirnToolButton {
                objectName: "closeSummary"
                symbol: "xmark"
                onClicked: card.summary.close()
            }
        }
        TextEdit {
            objectName: "summaryText"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: card.summary.summary
            color: Theme.primary
            font.pixelSize: Theme.font(13)
        }
    }
}
