import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Asks before a file that can run a program is opened. It has a set width
// and buttons of its own: the style's button box, sized by its list of
// buttons, and the dialog's size each followed the other (a binding loop).
Dialog {
    id: dialog
    // The warning under the title, as plain text.
    property string message
    // The buttons are named buttonNames + "Cancel" and buttonNames + "Open".
    property string buttonNames
    property int preferredWidth: 400
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(preferredWidth, parent ? parent.width - 32 : preferredWidth)
    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.message
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: dialog.buttonNames + "Cancel"
                text: "Cancel"
                onClicked: dialog.reject()
            }
            Button {
                objectName: dialog.buttonNames + "Open"
                text: "Open"
                onClicked: dialog.accept()
            }
        }
    }
}
