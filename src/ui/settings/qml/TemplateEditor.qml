import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews

// The sheet in which one template is written: a working copy that reaches
// the list only on Save. Every way of closing it empties the editor.
Popup {
    id: sheet
    required property WritingSettingsState writing
    objectName: "templateEditor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 460
    padding: 18
    modal: true
    closePolicy: Popup.CloseOnEscape
    visible: sheet.writing.editorOpen
    onAboutToShow: {
        name.text = sheet.writing.editorName;
        subject.text = sheet.writing.editorSubject;
        body.text = sheet.writing.editorBody;
    }
    onClosed: sheet.writing.closeEditor()
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }

    ColumnLayout {
        width: parent.width
        spacing: 10
        TextField {
            id: name
            objectName: "templateNameField"
            Layout.fillWidth: true
            placeholderText: "Name"
        }
        TextField {
            id: subject
            objectName: "templateSubjectField"
            Layout.fillWidth: true
            placeholderText: "Subject (optional)"
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 200
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: Theme.cardStroke
            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                TextArea {
                    id: body
                    objectName: "templateBodyField"
                    textFormat: TextEdit.PlainText
                    font.pixelSize: Theme.font(13)
                    background: null
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "templateCancel"
                text: "Cancel"
                onClicked: sheet.writing.closeEditor()
            }
            Button {
                objectName: "templateSave"
                text: "Save"
                highlighted: true
                onClicked: sheet.writing.save(name.text, subject.text, body.text)
            }
        }
    }
}
