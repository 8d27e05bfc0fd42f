import QtQuick
import QtQuick.Controls
import Quirn.Theme

Popup {
    id: sheet
    property string title: ""
    property bool shown: false
    signal dismissed()
    objectName: "sheet:" + title
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 420
    height: 200
    modal: true
    focus: true
    visible: shown
    onClosed: if (shown) dismissed()
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }
    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Text { textFormat: Text.PlainText; text: sheet.title; color: Theme.primary; font.pixelSize: Theme.font(15); font.weight: Font.DemiBold }
        Text { textFormat: Text.PlainText; text: "This is not available yet."; color: Theme.secondary; font.pixelSize: Theme.font(12) }
        Button { text: "Close"; onClicked: sheet.close() }
    }
}
