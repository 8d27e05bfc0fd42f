import QtQuick

// The reader beside the list.
Item {
    Loader {
        anchors.fill: parent
        sourceComponent: shell.readerKind === "thread" ? thread
                       : shell.readerKind === "scheduled" ? scheduled
                       : shell.readerKind === "multi" ? multi : home
    }
    Component { id: thread; ConversationPane { showBack: false } }
    Component { id: scheduled; EmptyPane { objectName: "scheduledPane"; title: "Scheduled"; note: "Scheduled mail is not shown here yet."; flat: true } }
    Component {
        id: multi
        EmptyPane { objectName: "multiSelect"; title: shell.selectionCount + " conversations selected"; note: ""; flat: true }
    }
    Component { id: home; EmptyPane { objectName: "askHome"; title: "Ask"; note: "Questions about your mail are not available yet."; flat: true } }
}
