import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The main window's menus. Keys are the window's own: another window and a
// text field that uses the key (Ctrl+Delete deletes a word there) keep them.
MenuBar {
    id: bar
    required property MailCommands commands
    // The bar in the window's colours, light or dark (its menus have their own).
    palette.window: Theme.railColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.button: Theme.railColor
    palette.buttonText: Theme.primary
    palette.highlightedText: "white"

    // Items with neither a check nor a submenu. The style's check and arrow
    // pictures are recoloured images whose textures Qt 6.4 never frees.
    component PlainMenuItem: MenuItem { indicator: null; arrow: null }

    ThemeMenu {
        title: "Quirn"
        delegate: PlainMenuItem { }
        Action { objectName: "menu:checkForUpdates"; text: "Check for Updates\u2026"; onTriggered: bar.commands.checkForUpdates() }
        MenuSeparator { }
        Action { objectName: "menu:settings"; text: "Settings\u2026"; shortcut: "Ctrl+,"; onTriggered: bar.commands.openSettings() }
        MenuSeparator { }
        Action { objectName: "menu:quit"; text: "Quit"; shortcut: "Ctrl+Q"; onTriggered: bar.commands.quit() }
    }
    ThemeMenu {
        title: "File"
        delegate: PlainMenuItem { }
        Action { text: "New Message"; shortcut: "Ctrl+N"; onTriggered: bar.commands.newMessage() }
        Action { text: "Command Palette\u2026"; shortcut: "Ctrl+K"; onTriggered: bar.commands.showPalette() }
        Action { text: "Ask Quirn\u2026"; shortcut: "Ctrl+J"; onTriggered: bar.commands.openAsk() }
        MenuSeparator { }
        Action { text: "Add Account\u2026"; onTriggered: bar.commands.addAccount() }
        Action { text: "Get New Mail"; shortcut: "Ctrl+Alt+Shift+R"; onTriggered: bar.commands.getNewMail() }
    }
    ThemeMenu {
        objectName: "messageMenu"
        title: "Message"
        delegate: PlainMenuItem { }
        Action { text: "Reply"; shortcut: "Ctrl+R"; onTriggered: bar.commands.reply() }
        Action { text: "Reply All"; shortcut: "Ctrl+Shift+R"; onTriggered: bar.commands.replyAll() }
        Action { text: "Forward"; shortcut: "Ctrl+Shift+F"; onTriggered: bar.commands.forward() }
        Action { text: "Open in New Window"; shortcut: "Ctrl+Shift+O"; onTriggered: bar.commands.openInNewWindow() }
        Action { text: "Block Sender"; onTriggered: bar.commands.blockSender() }
        Action { text: "Create Rule\u2026"; onTriggered: bar.commands.createRule() }
        MenuSeparator { }
        // Ctrl+Meta belongs to the desktop: Archive has no key here.
        Action { text: "Archive"; onTriggered: bar.commands.archive() }
        Action { text: "Move to Trash"; shortcut: bar.commands.typing ? "" : "Ctrl+Del"; onTriggered: bar.commands.trash() }
        Action { text: "Mark as Spam"; shortcut: "Ctrl+Shift+J"; onTriggered: bar.commands.markAsSpam() }
        Action { text: "Move To\u2026"; shortcut: "Ctrl+Shift+M"; onTriggered: bar.commands.moveTo() }
        Action { text: "Label\u2026"; shortcut: "Ctrl+Alt+L"; onTriggered: bar.commands.label() }
        MenuSeparator { }
        Action { text: "Mark as Read / Unread"; shortcut: "Ctrl+Shift+U"; onTriggered: bar.commands.toggleRead() }
        Action { text: "Star"; shortcut: "Ctrl+Shift+L"; onTriggered: bar.commands.star() }
        Action { text: "Snooze\u2026"; shortcut: "Ctrl+Alt+Shift+S"; onTriggered: bar.commands.snooze() }
        MenuSeparator { }
        Action { text: "Summarize Unread Mail"; shortcut: "Ctrl+Alt+U"; onTriggered: bar.commands.summarize() }
        Action { text: "Mark All as Read"; shortcut: "Ctrl+Alt+Shift+A"; onTriggered: bar.commands.markAllAsRead() }
    }
    ThemeMenu {
        id: accountsMenu
        title: "View"
        ThemeMenu {
            title: "Layout"
            MenuItem {
                text: "Panels"
                checkable: true
                checked: bar.commands.layout === 0
                // A click toggles the check: the setting decides it again.
                onTriggered: { bar.commands.layout = 0; checked = Qt.binding(() => bar.commands.layout === 0) }
            }
            MenuItem {
                text: "Wide List"
                checkable: true
                checked: bar.commands.layout === 1
                onTriggered: { bar.commands.layout = 1; checked = Qt.binding(() => bar.commands.layout === 1) }
            }
            MenuItem {
                text: "Today"
                checkable: true
                checked: bar.commands.layout === 2
                onTriggered: { bar.commands.layout = 2; checked = Qt.binding(() => bar.commands.layout === 2) }
            }
        }
        MenuSeparator { }
        Action { text: "All Inboxes"; shortcut: "Ctrl+1"; onTriggered: bar.commands.showAllInboxes() }
        // One item a slot, made with the menu: Qt 6.4 crashes making a menu
        // item for an action inserted later (an account added while the
        // window is open). A slot without an account is hidden and off.
        AccountItem { commands: bar.commands; slot: 0 }
        AccountItem { commands: bar.commands; slot: 1 }
        AccountItem { commands: bar.commands; slot: 2 }
        AccountItem { commands: bar.commands; slot: 3 }
        AccountItem { commands: bar.commands; slot: 4 }
        AccountItem { commands: bar.commands; slot: 5 }
        AccountItem { commands: bar.commands; slot: 6 }
        AccountItem { commands: bar.commands; slot: 7 }
        MenuSeparator { }
        Action { text: "Search Mail"; shortcut: "Ctrl+Alt+F"; onTriggered: bar.commands.showPalette() }
    }

    // The account in `slot` (from 0) of the View menu, on Ctrl+2 to Ctrl+9.
    component AccountItem: MenuItem {
        id: item
        required property MailCommands commands
        required property int slot
        readonly property bool present: item.slot < item.commands.accountTitles.length
        visible: item.present
        height: item.present ? implicitHeight : 0
        // An account's name or address is plain text: the style's label
        // would read a "<" as markup and fetch pictures.
        contentItem: Text {
            text: item.text
            textFormat: Text.PlainText
            font: item.font
            color: Theme.primary
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        action: Action {
            text: item.present ? item.commands.accountTitles[item.slot] : ""
            shortcut: "Ctrl+" + (item.slot + 2)
            enabled: item.present
            onTriggered: item.commands.showAccount(item.slot)
        }
    }
}
