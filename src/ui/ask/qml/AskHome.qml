import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Ask

// The reader's page when nothing is selected: a chat with the assistant
// about the stored mail. Its conversation lives only as long as the page.
Item {
    id: page
    objectName: "askHome"
    property string greeting: ""
    readonly property AskHomeModel chat: chatModel

    AskHomeModel { id: chatModel }

    Connections {
        target: chatModel
        function onFocusRequested() { page.focusInput() }
        function onTurnCountChanged() { page.scrollToLast() }
        function onLastTurnChanged() { page.scrollToLast() }
    }
    Component.onCompleted: focusInput()

    function focusInput() {
        const box = chatModel.turnCount > 0 ? bottomBox : centreBox
        box.focusField()
    }
    // A turn's layout settles at the next polish, after the change that
    // asked for the scroll: while following, the last turn's growth moves
    // the goal. (Not the list's content height: that estimate changes as
    // the glide makes turns, which would start it again and again.)
    property bool following: false
    property Item lastTurn: null
    function scrollToLast() {
        following = true
        settle.restart()
        scrollLater.restart()
    }
    Timer {
        id: scrollLater
        interval: 0
        onTriggered: page.glideToLast()
    }
    Timer {
        id: settle
        interval: 600
        onTriggered: if (glide.running) restart(); else page.following = false
    }
    Connections {
        target: page.lastTurn
        function onHeightChanged() { if (page.following) scrollLater.restart() }
    }
    // The list finds the end itself (turns above may not be made yet); the
    // view then glides there from where it was.
    function glideToLast() {
        glide.stop()
        if (turnList.count === 0) return
        const from = turnList.contentY
        turnList.positionViewAtEnd()
        page.lastTurn = turnList.itemAtIndex(turnList.count - 1)
        const to = turnList.contentY
        if (Math.abs(to - from) < 1) return
        turnList.contentY = from
        glide.from = from
        glide.to = to
        glide.start()
    }
    NumberAnimation {
        id: glide
        objectName: "turnGlide"
        target: turnList
        property: "contentY"
        duration: 350
        easing.type: Easing.InOutQuad
        // Turns made on the way may move the end a little.
        onFinished: turnList.positionViewAtEnd()
    }

    // Before the first question: mascot, greeting, input and samples, a
    // third of the way down.
    Item {
        anchors.fill: parent
        visible: chatModel.turnCount === 0
        ColumnLayout {
            // One share of the free space above, two below.
            x: (page.width - width) / 2
            y: Math.max(0, (page.height - height) / 3)
            width: Math.min(implicitWidth, Math.max(0, page.width - 60))
            spacing: 18
            QuirnMascot {
                objectName: "homeMascot"
                Layout.alignment: Qt.AlignHCenter
                size: 92
                mood: chatModel.busy ? "thinking" : "idle"
            }
            Text {
                objectName: "askGreeting"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: Math.max(0, page.width - 60)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: page.greeting
                color: Theme.primary
                font.family: "serif"
                font.pixelSize: 28 * Theme.textScale
            }
            AskInputBox {
                id: centreBox
                objectName: "askInputBox"
                chat: chatModel
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(560, Math.max(0, page.width - 60))
            }
            Grid {
                id: samples
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                readonly property real rowWidth: sampleA.implicitWidth + sampleB.implicitWidth + sampleC.implicitWidth + 12
                columns: rowWidth <= page.width - 60 ? 3 : 1
                SampleButton { id: sampleA; text: "What needs my reply today?"; onPicked: t => chatModel.askSample(t) }
                SampleButton { id: sampleB; text: "Summarize my unread mail"; onPicked: t => chatModel.askSample(t) }
                SampleButton { id: sampleC; text: "Any bills due this week?"; onPicked: t => chatModel.askSample(t) }
            }
        }
    }

    component SampleButton: Rectangle {
        id: sample
        property string text: ""
        signal picked(string text)
        objectName: "sample:" + text
        implicitWidth: sampleLabel.implicitWidth + 20
        implicitHeight: sampleLabel.implicitHeight + 12
        radius: height / 2
        color: Theme.primaryAt(0.05)
        border.width: 1
        border.color: Theme.cardStroke
        Text {
            id: sampleLabel
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: sample.text
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: sample.picked(sample.text)
        }
    }

    // After the first question: header, the turns and the input at the foot.
    ColumnLayout {
        anchors.fill: parent
        visible: chatModel.turnCount > 0
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 14
            Layout.bottomMargin: 6
            Text {
                textFormat: Text.PlainText
                text: "Ask Quirn"
                color: Theme.primary
                font.pixelSize: Theme.font(15)
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            QuirnToolButton {
                objectName: "newChatButton"
                symbol: "square.and.pencil"
                help: "New chat"
                onClicked: chatModel.newChat()
            }
        }
        ListView {
            id: turnList
            objectName: "askTurns"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 16
            topMargin: 12
            bottomMargin: 12
            model: chatModel
            // A turn scrolled away is kept for the next one to come into
            // view: making one anew (its texts, mascot and rows) was most of
            // a scroll frame's work.
            reuseItems: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: AskTurn {
                width: ListView.view.width
                chat: ListView.view.model as AskHomeModel
            }
        }
        AskInputBox {
            id: bottomBox
            objectName: "askInputBox"
            chat: chatModel
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 16
        }
    }
}
