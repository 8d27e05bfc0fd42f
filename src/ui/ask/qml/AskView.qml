import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Ask

// The Ask sheet: one question, its answer and the messages it cites. Its
// content is made each time it is shown, so it starts empty.
Popup {
    id: sheet
    property bool shown: false
    signal dismissed()
    objectName: "sheet:Ask"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 620
    height: 480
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
        sourceComponent: AskViewContent {}
        onLoaded: (content.item as AskViewContent).dismissRequested.connect(sheet.close)
    }
    readonly property AskSheetModel ask: content.item ? (content.item as AskViewContent).ask : null
}
