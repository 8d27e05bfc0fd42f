import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Thread

// The scrolling part of the thread view: the header and the summary above
// the message cards, or above the chat when the chat is on.
ListView {
    id: list
    required property ThreadViewState threadState

    objectName: "conversationCards"
    clip: true
    leftMargin: 28
    rightMargin: 28
    topMargin: 14
    bottomMargin: 14
    boundsBehavior: Flickable.StopAtBounds
    // Cards keep their view state (pictures loaded once, the details open)
    // while scrolled out of sight.
    cacheBuffer: 100000
    model: !list.cardsShown || list.threadState.actions.chat ? null : list.threadState.cards

    // The cards come a turn after the list, then the bodies of the open ones,
    // newest first, a few milliseconds' worth a turn: made at once, a long
    // conversation held the GUI thread (keys, frames) for a long time.
    property bool cardsShown: false
    // Cards from this index on may make their open bodies.
    property int bodiesFrom: 2147483647
    Timer {
        id: stepper
        interval: 0
        running: true
        onTriggered: {
            if (!list.cardsShown) {
                list.cardsShown = true;
                list.bodiesFrom = list.threadState.cards.count;
            } else {
                const began = Date.now();
                while (list.bodiesFrom > 0 && Date.now() - began < 8) list.bodiesFrom -= 1;
            }
            if (list.bodiesFrom > 0) stepper.start();
        }
    }
    // The view was left: its cards go, and none is made again.
    function dropCards() {
        stepper.stop();
        list.cardsShown = false;
    }
    ScrollBar.vertical: ScrollBar {}

    readonly property real contentColumnWidth: list.width - list.leftMargin - list.rightMargin

    // Once the cards are there, the newest stands at the top.
    property bool scrolled: false
    onCountChanged: {
        if (!list.scrolled && list.count > 0) {
            list.scrolled = true;
            toNewest.start();
        }
    }
    Timer {
        id: toNewest
        interval: 0
        onTriggered: list.positionViewAtIndex(list.count - 1, ListView.Beginning)
    }

    header: Column {
        id: head
        readonly property ThreadCards owner: head.parent ? head.parent.parent as ThreadCards : null
        width: head.owner ? head.owner.contentColumnWidth : 0
        spacing: 12
        bottomPadding: 12
        ThreadHeader {
            width: parent.width
            model: head.owner ? head.owner.threadState.header : null
        }
        SummaryCard {
            width: parent.width
            summary: head.owner ? head.owner.threadState.summary : null
        }
    }

    delegate: MessageCard {
        id: card
        required property int index
        readonly property ThreadCards owner: card.ListView.view as ThreadCards
        objectName: "messageCard" + card.index
        width: card.owner ? card.owner.contentColumnWidth : 0
        bodyAllowed: card.owner ? card.index >= card.owner.bodiesFrom : true
        onToggleRequested: card.owner.threadState.cards.toggle(card.index)
        onTranslateRequested: card.owner.threadState.translation.translate(card.message.id)
        onSummarizeRequested: card.owner.threadState.summary.summarize()

        Rectangle {
            visible: card.owner !== null && card.index < card.owner.count - 1
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.cardStroke
            opacity: 0.6
        }
    }

    footer: Item {
        id: foot
        readonly property ThreadCards owner: foot.parent ? foot.parent.parent as ThreadCards : null
        readonly property bool chatOn: foot.owner !== null && foot.owner.threadState.actions.chat
        width: foot.owner ? foot.owner.contentColumnWidth : 0
        height: (foot.chatOn ? transcript.implicitHeight : 0) + 4
        ChatTranscript {
            id: transcript
            objectName: "chatTranscript"
            visible: foot.chatOn
            width: parent.width
            // Only while shown: hidden, every body arriving made all its
            // bubbles (and laid out their text) again.
            chat: foot.chatOn ? foot.owner.threadState.chat : null
        }
    }
}
