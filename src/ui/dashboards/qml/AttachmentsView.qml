import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Quirn.Theme
import Quirn.Dashboards

// Every file of the downloaded mail as a card: a click opens it, the card's
// menu shows its email or saves a copy.
Item {
    id: root
    objectName: "attachmentsView"
    // The view's own list; the engine's shared instance unless a test sets one.
    property AttachmentsModel files: AttachmentsModel {}

    // A card's menu, for the card's row of the list.
    component CardMenu: Menu {
        id: cardMenu
        property AttachmentsModel list
        property int row: -1
        objectName: "fileMenu"
        MenuItem {
            objectName: "fileOpen"
            text: "Open"
            onTriggered: cardMenu.list.open(cardMenu.row)
        }
        MenuItem {
            objectName: "fileShowEmail"
            text: "Show Email"
            onTriggered: cardMenu.list.showEmail(cardMenu.row)
        }
        MenuItem {
            objectName: "fileSaveAs"
            text: "Save As\u2026"
            onTriggered: cardMenu.list.saveAs(cardMenu.row)
        }
    }

    Connections {
        target: root.files
        function onSaveReady(name: string) {
            saveDialog.selectedFile = saveDialog.currentFolder + "/" + encodeURIComponent(name.replace(/\//g, "-"))
            saveDialog.open()
        }
        function onConfirmOpen(name: string) {
            confirm.fileName = name
            confirm.open()
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        title: "Save As\u2026"
        onAccepted: root.files.saveTo(selectedFile)
        onRejected: root.files.cancelSave()
    }

    RunConfirmDialog {
        id: confirm
        objectName: "openConfirm"
        property string fileName: ""
        title: "Open \u201C" + fileName + "\u201D?"
        message: "This file can run a program on this computer. Open it only if you trust the sender."
        buttonNames: "openConfirm"
        preferredWidth: 380
        // The style's own title reads markup: a file name is outside text.
        header: Label {
            objectName: "openConfirmTitle"
            visible: confirm.title.length > 0
            padding: 12
            elide: Label.ElideRight
            font.bold: true
            textFormat: Text.PlainText
            text: confirm.title
        }
        onAccepted: root.files.openAnyway()
        onRejected: root.files.cancelOpen()
    }

    Column {
        id: head
        x: 28
        y: 14
        width: root.width - 56
        spacing: 14
        Item {
            width: parent.width
            height: Math.max(titles.implicitHeight, badge.height)
            IconBadge {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                symbol: "paperclip"
                color: "#8e8e93"
                size: 34
            }
            Column {
                id: titles
                anchors.left: badge.right
                anchors.leftMargin: 12
                anchors.right: searchField.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: "Attachments"
                    color: Theme.primary
                    font.pixelSize: Theme.font(22)
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "Every file people sent you, from mail downloaded to this computer."
                    color: Theme.secondary
                    font.pixelSize: Theme.font(12.5)
                }
            }
            TextField {
                id: searchField
                objectName: "attachmentSearch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 260
                placeholderText: "Search files, senders, subjects"
                text: root.files.search
                onTextEdited: root.files.search = text
            }
        }

        KindFilter {
            files: root.files
        }

        Text {
            objectName: "attachmentError"
            visible: root.files.error !== ""
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.files.error
            color: Theme.orange
            font.pixelSize: Theme.font(12)
        }

        Text {
            objectName: "attachmentsEmpty"
            visible: root.files.count === 0
            topPadding: 20
            textFormat: Text.PlainText
            text: "No attachments yet. Files show up here as messages download."
            color: Theme.secondary
        }
    }

    GridView {
        id: grid
        objectName: "attachmentGrid"
        x: 28
        anchors.top: head.bottom
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: root.width - 56
        clip: true
        // Columns of at least 200 points share the width; 10 between cards.
        readonly property int columns: Math.max(1, Math.floor((width + 10) / 210))
        cellWidth: width / columns
        cellHeight: 74
        model: root.files
        // A search that drops most rows brings as many cards into view:
        // reusing the cards that left costs far less than making new ones.
        reuseItems: true
        // Cards are made and bound only for the rows in view: a key that
        // changes most rows would otherwise bind a screenful more below it.
        cacheBuffer: 0
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        delegate: Item {
            id: cell
            required property int index
            required property string identity
            required property string name
            required property string sender
            required property string dateText
            required property string iconSource
            readonly property AttachmentsModel list: GridView.view.model as AttachmentsModel
            objectName: "fileCard"
            width: (cell.GridView.view as GridView).cellWidth
            height: (cell.GridView.view as GridView).cellHeight
            Rectangle {
                id: card
                x: 0
                y: 0
                width: parent.width - 10
                height: parent.height - 10
                radius: 12
                color: Theme.cardFill
                scale: press.pressed ? 0.98 : 1
                Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
                Item {
                    id: iconBox
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 34
                    Image {
                        anchors.fill: parent
                        source: cell.iconSource
                        // The provider keeps one picture per type; a second
                        // cache here would only hold copies.
                        cache: false
                        sourceSize.width: 34
                        sourceSize.height: 34
                    }
                    // Made only while its file opens: a control per card
                    // made every keystroke in the search slow.
                    Loader {
                        anchors.centerIn: parent
                        active: cell.list.opening === cell.identity
                        sourceComponent: BusyIndicator {
                            objectName: "fileOpening"
                            width: 24
                            height: 24
                            running: true
                        }
                    }
                }
                Column {
                    anchors.left: iconBox.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "fileName"
                        width: parent.width
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                        text: cell.name
                        color: Theme.primary
                        font.pixelSize: Theme.font(12.5)
                        font.weight: Font.Medium
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: cell.sender
                        color: Theme.secondary
                        font.pixelSize: Theme.font(11)
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: cell.dateText
                        color: Theme.tertiary
                        font.pixelSize: Theme.font(10.5)
                    }
                }
                MouseArea {
                    id: press
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: mouse => {
                        if (mouse.button === Qt.RightButton) {
                            menu.active = true;
                            const cardMenu = menu.item as Menu;
                            cardMenu.popup();
                        } else
                            cell.list.open(cell.index)
                    }
                }
                // Made on the first right click, for the same reason.
                Loader {
                    id: menu
                    active: false
                    sourceComponent: CardMenu {}
                }
                Binding {
                    target: menu.item
                    property: "list"
                    value: cell.list
                    when: menu.status === Loader.Ready
                }
                Binding {
                    target: menu.item
                    property: "row"
                    value: cell.index
                    when: menu.status === Loader.Ready
                }
            }
        }
    }
}
