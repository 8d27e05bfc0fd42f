import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The context menu of list rows. Modal, so that the single-key actions of
// the list stay off while it is open.
ThemeMenu {
    id: menu
    required property MainWindowState mainState
    objectName: "rowMenu"
    modal: true
    dim: false
    // The style draws menus white: in the window's colours the items stay
    // readable in a dark look.
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        radius: 8
        color: Theme.canvasColor
        border.width: 1
        border.color: Theme.cardStroke
    }
    RowMenuModel { id: rows; mainState: menu.mainState }

    // Titles carry sender names: shown as plain text.
    // No check mark or submenu arrow: none of the items has one.
    component PlainItem: MenuItem {
        id: item
        indicator: null
        arrow: null
        contentItem: Text {
            leftPadding: 4
            textFormat: Text.PlainText
            text: item.text
            font.pixelSize: Theme.font(13)
            color: Theme.primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        // The style's highlight is near white: a tint of the text instead.
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 40
            x: 1
            y: 1
            width: item.width - 2
            height: item.height - 2
            radius: 4
            color: item.down ? Theme.primaryAt(0.14) : item.highlighted ? Theme.primaryAt(0.08) : "transparent"
        }
    }

    // Opens for the list row at `index`, at the pointer or at `item`.
    function openFor(index: int, item: Item) {
        if (!rows.prepare(index)) return
        if (item) popup(item, 0, item.height)
        else popup()
    }

    PlainItem { objectName: "rowMenu:archive"; text: "Archive"; onTriggered: rows.run("archive") }
    PlainItem { objectName: "rowMenu:trash"; text: "Move to Trash"; onTriggered: rows.run("trash") }
    PlainItem { objectName: "rowMenu:read"; text: rows.readTitle; onTriggered: rows.run("read") }
    PlainItem { objectName: "rowMenu:star"; text: rows.starTitle; onTriggered: rows.run("star") }
    MenuSeparator { }
    PlainItem { objectName: "rowMenu:snooze"; text: "Snooze\u2026"; onTriggered: rows.run("snooze") }
    PlainItem {
        objectName: "rowMenu:unsnooze"; text: "Unsnooze"
        visible: rows.unsnooze; height: visible ? implicitHeight : 0
        onTriggered: rows.run("unsnooze")
    }
    PlainItem { objectName: "rowMenu:move"; text: "Move To\u2026"; onTriggered: rows.run("move") }
    PlainItem { objectName: "rowMenu:label"; text: "Label\u2026"; onTriggered: rows.run("label") }
    MenuSeparator { }
    PlainItem {
        objectName: "rowMenu:important"; text: "Move to Important"
        visible: rows.categories; height: visible ? implicitHeight : 0
        onTriggered: rows.run("important")
    }
    PlainItem {
        objectName: "rowMenu:other"; text: "Move to Other"
        visible: rows.categories; height: visible ? implicitHeight : 0
        onTriggered: rows.run("other")
    }
    PlainItem {
        objectName: "rowMenu:inbox"; text: "Move to Inbox"
        visible: !rows.categories; height: visible ? implicitHeight : 0
        onTriggered: rows.run("inbox")
    }
    PlainItem {
        objectName: "rowMenu:window"; text: "Open in New Window"
        visible: rows.hasFirst; height: visible ? implicitHeight : 0
        onTriggered: rows.run("window")
    }
    PlainItem {
        objectName: "rowMenu:pin"; text: rows.pinTitle
        visible: rows.hasFirst; height: visible ? implicitHeight : 0
        onTriggered: rows.run("pin")
    }
    PlainItem {
        objectName: "rowMenu:rule"; text: rows.ruleTitle
        visible: rows.hasFirst; height: visible ? implicitHeight : 0
        onTriggered: rows.run("rule")
    }
    PlainItem {
        objectName: "rowMenu:block"; text: rows.blockTitle
        visible: rows.hasFirst; height: visible ? implicitHeight : 0
        onTriggered: rows.run("block")
    }
    PlainItem {
        objectName: "rowMenu:unsubscribe"; text: "Unsubscribe"
        visible: rows.unsubscribe; height: visible ? implicitHeight : 0
        onTriggered: rows.run("unsubscribe")
    }
    MenuSeparator { }
    PlainItem { objectName: "rowMenu:spam"; text: "Mark as Spam"; onTriggered: rows.run("spam") }
}
