import QtQuick
import Quirn.List
import Quirn.Ask

// The reader beside the list.
Item {
    id: root
    required property MainWindowState mainState
    StateLoader {
        anchors.fill: parent
        mainState: root.mainState
        sourceComponent: root.mainState.readerKind === "thread" ? thread
                       : root.mainState.readerKind === "scheduled" ? scheduled
                       : root.mainState.readerKind === "multi" ? multi : home
    }
    Component { id: thread; ConversationPane { id: conv; mainState: (conv.parent as StateLoader).mainState; showBack: false } }
    Component { id: scheduled; ScheduledView { id: outboxPane; mainState: (outboxPane.parent as StateLoader).mainState } }
    Component { id: multi; MultiSelectView { id: multiPane; mainState: (multiPane.parent as StateLoader).mainState } }
    Component { id: home; AskHome { id: ask; greeting: (ask.parent as StateLoader).mainState.greetingText } }
}
