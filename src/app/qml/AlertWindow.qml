import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Quirn.Theme
import Quirn.App

// A modal alert: the application's icon (a warning sign for failures), the
// message in bold, the explanation below, and the buttons at the right, the
// first one the default. Plain text throughout: feeds and servers write it.
Window {
    id: alertWindow
    objectName: "alertWindow"
    required property AlertRequest request
    title: alertWindow.request.message
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    width: 440
    height: Math.max(160, body.implicitHeight + 40)
    minimumWidth: 360
    color: Theme.canvasColor

    onClosing: alertWindow.request.answer(alertWindow.request.buttons.length - 1)

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            spacing: 14
            Layout.fillWidth: true
            Text {
                Layout.alignment: Qt.AlignTop
                text: alertWindow.request.warning ? "⚠" : "✉"
                font.pixelSize: Theme.font(36)
                color: alertWindow.request.warning ? Theme.amber : Theme.accent
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "alertMessage"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: alertWindow.request.message
                    font.bold: true
                    font.pixelSize: Theme.font(14)
                    wrapMode: Text.Wrap
                    color: Theme.primary
                }
                Text {
                    objectName: "alertText"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: alertWindow.request.informativeText
                    font.pixelSize: Theme.font(12)
                    wrapMode: Text.Wrap
                    color: Theme.secondary
                }
            }
        }
        Item { Layout.fillHeight: true }
        // At most three buttons, as alerts have.
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "alertButton0"
                visible: alertWindow.request.buttons.length > 0
                text: visible ? alertWindow.request.buttons[0] : ""
                highlighted: true
                onClicked: alertWindow.choose(0)
            }
            Button {
                objectName: "alertButton1"
                visible: alertWindow.request.buttons.length > 1
                text: visible ? alertWindow.request.buttons[1] : ""
                onClicked: alertWindow.choose(1)
            }
            Button {
                objectName: "alertButton2"
                visible: alertWindow.request.buttons.length > 2
                text: visible ? alertWindow.request.buttons[2] : ""
                onClicked: alertWindow.choose(2)
            }
        }
    }

    function choose(index: int) {
        alertWindow.request.answer(index);
        alertWindow.close();
    }
}
