import QtQuick
import Quirn.Thread

// The conversation as chat bubbles, ten points apart; the host scrolls it.
Column {
    id: transcript
    required property ChatTranscriptModel chat

    spacing: 10

    Repeater {
        model: transcript.chat
        delegate: ChatBubble {
            id: bubbleRow
            width: bubbleRow.parent ? bubbleRow.parent.width : 0
        }
    }
}
