import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.List

// The main window's menus. Keys are the window's own: another window and a
// text field that uses the key (Ctrl+Delete deletes a word there) keep them.
MenuBar {
    id: bar
    required property MailCommands commands
    // The bar and its menus in the window's colours, light or dark.
    palette.window: Theme.railColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.button: Theme.railColor
    palette.buttonText: Theme.primary
    palette.highlightedText: "white"

    Menu {
        title: "Quirn"
        Action { objectName: "menu:checkForUpdates"; text: "Check for Updates\u2026"; onTriggered: bar.commands.checkForUpdates() }
        MenuSeparator { }
        Action { objectName: "menu:settings"; text: "Settings\u2026"; shortcut: "Ctrl+,"; onTriggered: bar.commands.openSettings() }
        MenuSeparator { }
        Action { objectName: "menu:quit"; text: "Quit"; shortcut: "Ctrl+Q"; onTriggered: bar.commands.quit() }
    }
    Menu {
        title: "File"
        Action { text: "New Message"; shortcut: "Ctrl+N"; onTriggered: bar.commands.newMessage() }
        Action { text: "Command Palette\u2026"; shortcut: "Ctrl+K"; onTriggered: bar.commands.showPalette() }
        Action { text: "Ask Quirn\u2026"; shortcut: "Ctrl+J"; onTriggered: bar.commands.openAsk() }
        MenuSeparator { }
        Action { text: "Add Account\u2026"; onTriggered: bar.commands.addAccount() }
        Action { text: "Get New Mail"; shortcut: "Ctrl+Alt+Shift+R"; onTriggered: bar.commands.getNewMail() }
    }
    Menu {
        objectName: "messageMenu"
        title: "Message"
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
    Menu {
        id: accountsMenu
        title: "View"
        Menu {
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
        Instantiator {
            model: bar.commands.accountTitles
            delegate: Action {
                id: accountAction
                required property int index
                required property string modelData
                text: accountAction.modelData
                shortcut: "Ctrl+" + (accountAction.index + 2)
            }
            onObjectAdded: (index, object) => {
                const action = object as Action
                action.triggered.connect(() => bar.commands.showAccount(index))
                accountsMenu.insertAction(index + 3, action)
            }
            onObjectRemoved: (index, object) => accountsMenu.removeAction(object as Action)
        }
        MenuSeparator { }
        Action { text: "Search Mail"; shortcut: "Ctrl+Alt+F"; onTriggered: bar.commands.showPalette() }
    }
}
