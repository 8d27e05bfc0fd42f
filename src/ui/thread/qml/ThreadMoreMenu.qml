import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Thread

// The conversation's "…" menu, made by the toolbar at its first use.
ThemeMenu {
    id: menu
    property ThreadActions actions: null
    objectName: "moreMenu"
    MenuItem { text: "Reply"; onTriggered: menu.actions.reply() }
    MenuItem { text: "Reply All"; onTriggered: menu.actions.replyAll() }
    MenuItem { text: "Forward"; onTriggered: menu.actions.forward() }
    MenuSeparator {}
    MenuItem {
        visible: menu.actions.unsubscribeLabel.length > 0
        height: visible ? implicitHeight : 0
        text: menu.actions.unsubscribeLabel
        onTriggered: menu.actions.unsubscribe()
    }
    MenuItem { text: menu.actions.pinLabel; onTriggered: menu.actions.pinSender() }
    MenuItem { text: menu.actions.categoryLabel; onTriggered: menu.actions.toggleSenderCategory() }
    MenuItem { text: menu.actions.alwaysLoadLabel; onTriggered: menu.actions.alwaysLoadImages() }
    MenuSeparator {}
    MenuItem { text: menu.actions.blockLabel; onTriggered: menu.actions.blockSender() }
    MenuItem { text: "Create Rule…"; onTriggered: menu.actions.createRule() }
    MenuItem { text: "Mark as Spam"; onTriggered: menu.actions.markSpam() }
    MenuSeparator {}
    MenuItem {
        visible: !menu.actions.standalone
        height: visible ? implicitHeight : 0
        text: "Open in New Window"
        onTriggered: menu.actions.openInNewWindow()
    }
    MenuItem { objectName: "print"; text: "Print…"; onTriggered: menu.actions.print() }
    MenuItem { text: "Show Original"; onTriggered: menu.actions.showOriginal() }
}
