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
    Component { id: scheduled; EmptyPane { objectName: "scheduledPane"; title: "Scheduled"; note: "Scheduled mail is not shown here yet."; flat: true } }
    Component {
        id: multi
        EmptyPane { id: multiPane; objectName: "multiSelect"; title: (multiPane.parent as StateLoader).mainState.selectionCount + " conversations selected"; note: ""; flat: true }
    }
    Component { id: home; AskHome { id: ask; greeting: (ask.parent as StateLoader).mainState.greetingText } }
}
