import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Thread

// The conversation's actions: back (when the host offers it), reply, act,
// organise, and the view group ending with the "…" menu.
Row {
    id: bar
    required property ThreadActions actions
    // Shows the back button; the host handles backRequested.
    property bool canGoBack: false

    signal backRequested

    spacing: 8

    PillGroup {
        minimumHeight: 32
        fill: Theme.cardFill
        visible: bar.canGoBack
        QuirnToolButton { objectName: "back"; symbol: "chevron.left"; help: "Back to the list"; onClicked: bar.backRequested() }
    }
    PillGroup {
        minimumHeight: 32
        fill: Theme.cardFill
        QuirnToolButton { objectName: "reply"; symbol: "arrowshape.turn.up.left"; help: "Reply"; onClicked: bar.actions.reply() }
        QuirnToolButton { objectName: "replyAll"; symbol: "arrowshape.turn.up.left.2"; help: "Reply All"; onClicked: bar.actions.replyAll() }
        QuirnToolButton { objectName: "forward"; symbol: "arrowshape.turn.up.right"; help: "Forward"; onClicked: bar.actions.forward() }
    }
    PillGroup {
        minimumHeight: 32
        fill: Theme.cardFill
        QuirnToolButton { objectName: "archive"; symbol: "archivebox"; help: bar.actions.archiveHelp; onClicked: bar.actions.archive() }
        QuirnToolButton { objectName: "snooze"; symbol: "clock"; help: "Snooze…"; onClicked: bar.actions.snooze() }
        QuirnToolButton { objectName: "spam"; symbol: "exclamationmark.octagon"; help: "Mark as Spam"; onClicked: bar.actions.markSpam() }
        QuirnToolButton { objectName: "trash"; symbol: "trash"; help: "Delete"; onClicked: bar.actions.trash() }
    }
    PillGroup {
        minimumHeight: 32
        fill: Theme.cardFill
        QuirnToolButton { objectName: "move"; symbol: "folder"; help: "Move To…"; onClicked: bar.actions.moveTo() }
        QuirnToolButton { objectName: "label"; symbol: "tag"; help: "Label…"; onClicked: bar.actions.label() }
        QuirnToolButton {
            objectName: "star"
            symbol: bar.actions.starred ? "star.fill" : "star"
            help: "Star"
            tint: bar.actions.starred ? Theme.amber : "transparent"
            onClicked: bar.actions.toggleStar()
        }
    }
    Item { width: 4; height: 1 }
    PillGroup {
        minimumHeight: 32
        fill: Theme.cardFill
        QuirnToolButton { objectName: "read"; symbol: bar.actions.readSymbol; help: "Mark as Read / Unread"; onClicked: bar.actions.toggleRead() }
        QuirnToolButton {
            objectName: "chat"
            symbol: bar.actions.chat ? "text.bubble.fill" : "text.bubble"
            help: "Chat view"
            tint: bar.actions.chat ? Theme.accent : "transparent"
            onClicked: bar.actions.toggleChat()
        }
        QuirnToolButton {
            objectName: "more"
            symbol: "ellipsis"
            onClicked: {
                if (!bar.moreMenu) bar.moreMenu = moreMenuComponent.createObject(bar, { actions: bar.actions }) as Menu;
                bar.moreMenu.popup();
            }
        }
    }

    // Made at its first use: its items cost more to make than the rest of
    // the bar, and every conversation chosen makes a bar.
    property Menu moreMenu: null
    Component {
        id: moreMenuComponent
        ThreadMoreMenu {}
    }
}
