import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quirn.Theme
import Quirn.List

// Puts labels on the targeted conversations and takes them off; adds and
// forgets labels.
Popup {
    id: sheet
    required property MainWindowState mainState
    objectName: "labelPicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360
    padding: 18
    modal: true
    focus: true
    visible: picker.shown
    onAboutToShow: { picker.prepare(); scope.forceActiveFocus() }
    onClosed: picker.closed()
    background: Rectangle { radius: 14; color: Theme.canvasColor; border.width: 1; border.color: Theme.cardStroke }
    LabelPickerModel { id: picker; mainState: sheet.mainState }

    FocusScope {
        id: scope
        focus: true
        width: sheet.availableWidth
        implicitHeight: column.implicitHeight
        // Return is Done; in the name field it adds instead.
        Keys.onReturnPressed: sheet.close()
        Keys.onEnterPressed: sheet.close()
        Column {
            id: column
            width: parent.width
            spacing: 10
            Text {
                textFormat: Text.PlainText
                text: "Labels"
                color: Theme.primary
                font.pixelSize: Theme.font(15)
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: "Labels live on this computer. For Gmail they're also added on Gmail and show up as folders."
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
            }
            ListView {
                id: rows
                objectName: "labelRows"
                width: parent.width
                height: Math.min(contentHeight, 260)
                clip: true
                spacing: 2
                model: picker
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string name
                    required property color tint
                    required property bool checked
                    required property bool stored
                    readonly property color rowColor: row.stored ? row.tint : Theme.secondary
                    objectName: "labelRow"
                    width: ListView.view.width
                    height: 28
                    radius: 6
                    color: area.containsMouse ? Theme.primaryAt(0.06) : "transparent"
                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Text {
                            objectName: "labelCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: row.checked ? "\u2611" : "\u2610"
                            color: row.checked ? row.rowColor : Theme.secondary
                            font.pixelSize: Theme.font(14)
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: row.rowColor
                        }
                        Text {
                            objectName: "labelName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.width - 60
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.name
                            color: Theme.primary
                            font.pixelSize: Theme.font(13)
                        }
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => {
                            if (mouse.button === Qt.RightButton)
                                menu.popup()
                            else
                                (row.ListView.view.model as LabelPickerModel).toggle(row.index)
                        }
                    }
                    ThemeMenu {
                        id: menu
                        objectName: "labelMenu"
                        MenuItem {
                            objectName: "deleteLabel"
                            text: "Delete Label"
                            onTriggered: (row.ListView.view.model as LabelPickerModel).deleteLabel(row.index)
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 8
                Rectangle {
                    id: well
                    objectName: "labelColorWell"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    radius: 11
                    color: picker.newColor
                    border.width: 1
                    border.color: Theme.cardStroke
                    MouseArea {
                        anchors.fill: parent
                        onClicked: colors.open()
                    }
                }
                TextField {
                    id: field
                    objectName: "labelNewName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - well.width - add.width - 16
                    placeholderText: "New label"
                    text: picker.newName
                    onTextEdited: picker.newName = text
                    // Taken here, so that it does not reach Done.
                    Keys.onReturnPressed: picker.addLabel()
                    Keys.onEnterPressed: picker.addLabel()
                }
                Button {
                    id: add
                    objectName: "labelAdd"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add"
                    enabled: picker.canAdd
                    onClicked: picker.addLabel()
                }
            }
            Item {
                width: parent.width
                height: done.height
                Button {
                    id: done
                    objectName: "labelDone"
                    anchors.right: parent.right
                    text: "Done"
                    highlighted: true
                    onClicked: sheet.close()
                }
            }
        }
    }

    ColorDialog {
        id: colors
        title: "Label colour"
        selectedColor: picker.newColor
        onAccepted: picker.newColor = selectedColor
    }
}
