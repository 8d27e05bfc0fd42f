import QtQuick
import QtQuick.Controls
import Quirn.Theme

// The unread summary sheet; its content is made, and the summary loaded,
// each time it is shown.
Popup {
    id: sheet
    property bool shown: false
    signal dismissed()
    objectName: "sheet:Unread Summary"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 560
    height: 420
    padding: 20
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    visible: shown
    onClosed: if (shown) dismissed()
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }

    Loader {
        id: content
        anchors.fill: parent
        active: sheet.shown
        sourceComponent: UnreadSummaryContent {}
        onLoaded: (content.item as UnreadSummaryContent).dismissRequested.connect(sheet.close)
    }
}
