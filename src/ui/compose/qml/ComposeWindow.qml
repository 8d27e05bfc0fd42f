import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import QtQuick.Shapes
import Quirn.Theme
import Quirn.Compose
import Quirn.Thread

// One message being written: the header fields, the editor, the AI bar's
// messages and the toolbar, over the window's compose model. Closing with
// something worth keeping asks whether to save it as a draft.
ApplicationWindow {
    id: win
    objectName: "compose"
    required property ComposeModel model
    // What the window holds, for the desktop's and the tests' view of it.
    readonly property string recipients: win.joined(win.model.toLabels)
    readonly property string cc: win.joined(win.model.ccLabels)
    readonly property string bcc: win.joined(win.model.bccLabels)
    readonly property string subject: win.model.subject
    readonly property string body: win.model.bodyText
    // Why the last Save Draft did not start ("" while none failed).
    property string saveError: ""
    title: win.model.windowTitle
    width: 760
    height: 640
    minimumWidth: 520
    minimumHeight: 420
    color: Theme.canvasColor
    palette.highlight: Theme.tint
    // The controls in the window's colours, light or dark: the style's own
    // are light, so dark text on a dark window read as nothing.
    palette.window: Theme.canvasColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.button: Theme.cardFill
    palette.buttonText: Theme.primary
    palette.placeholderText: Theme.tertiary
    palette.highlightedText: "white"

    onClosing: (close) => {
        if (win.model.sent || !win.model.hasContent()) return;
        close.accepted = false;
        closeQuestion.open();
    }

    function joined(list: var): string {
        let out = "";
        for (let i = 0; i < list.length; ++i) out += (i > 0 ? ", " : "") + list[i];
        return out;
    }

    function labels(choices: var): var {
        let out = [];
        for (let i = 0; i < choices.length; ++i) out.push(choices[i].label);
        return out;
    }

    function focusStart() {
        if (win.model.toLabels.length > 0 || win.model.pendingTo.length > 0) editor.forceActiveFocus();
        else toRow.input.forceActiveFocus();
    }
    Component.onCompleted: focusStart()

    // A button of the model's question.
    function answer(text: string) {
        questionDialog.answered = true;
        questionDialog.close();
        win.model.answerQuestion(text);
    }

    // A format bar action or its key, on the editor's selection.
    function format(action: string) {
        const start = editor.selectionStart, end = editor.selectionEnd;
        if (action === "bold") bridge.toggleBold(start, end);
        else if (action === "italic") bridge.toggleItalic(start, end);
        else if (action === "underline") bridge.toggleUnderline(start, end);
        else if (action === "strike") bridge.toggleStrikethrough(start, end);
        else if (action === "bullets") bridge.applyList(start, end, false);
        else if (action === "numbers") bridge.applyList(start, end, true);
        else if (action === "link") {
            linkDialog.start = start;
            linkDialog.end = end;
            linkField.text = "";
            linkDialog.open();
            return;
        }
        editor.forceActiveFocus();
    }

    function discard() {
        win.model.markSent();
        win.close();
    }

    Shortcut { sequence: "Ctrl+B"; enabled: editor.activeFocus; onActivated: win.format("bold") }
    Shortcut { sequence: "Ctrl+I"; enabled: editor.activeFocus; onActivated: win.format("italic") }
    Shortcut { sequence: "Ctrl+U"; enabled: editor.activeFocus; onActivated: win.format("underline") }
    Shortcut { sequence: "Ctrl+K"; enabled: editor.activeFocus; onActivated: win.format("link") }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        context: Qt.WindowShortcut
        onActivated: win.model.sendNow()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // From
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.preferredHeight: 34
            Text {
                Layout.preferredWidth: 56
                textFormat: Text.PlainText
                text: "From"
                color: Theme.secondary
                font.pixelSize: Theme.font(12.5)
            }
            ComboBox {
                id: fromButton
                // Drawn here: the style's picture of the arrow outlives a closed window.
                indicator: Text {
                    x: fromButton.width - width - 6
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: "▾"
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11)
                }
                rightPadding: 18
                objectName: "composeFrom"
                flat: true
                model: win.labels(win.model.fromChoices)
                displayText: win.model.fromLabel
                font.pixelSize: Theme.font(13)
                implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
                onActivated: (index) => {
                    const c = win.model.fromChoices[index];
                    win.model.chooseFrom(c.accountID, c.email);
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "composeShowCc"
                visible: !win.model.showCc
                flat: true
                text: "Cc / Bcc"
                font.pixelSize: Theme.font(12)
                palette.buttonText: Theme.accent
                palette.windowText: Theme.accent
                onClicked: win.model.showCc = true
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.leftMargin: 18; implicitHeight: 1; color: Theme.cardStroke }
        RecipientField { id: toRow; Layout.fillWidth: true; model: win.model; label: "To"; row: 0 }
        Rectangle { visible: win.model.showCc; Layout.fillWidth: true; Layout.leftMargin: 18; implicitHeight: 1; color: Theme.cardStroke }
        RecipientField { id: ccRow; visible: win.model.showCc; Layout.fillWidth: true; model: win.model; label: "Cc"; row: 1 }
        Rectangle { visible: win.model.showCc; Layout.fillWidth: true; Layout.leftMargin: 18; implicitHeight: 1; color: Theme.cardStroke }
        RecipientField { id: bccRow; visible: win.model.showCc; Layout.fillWidth: true; model: win.model; label: "Bcc"; row: 2 }
        Rectangle { Layout.fillWidth: true; Layout.leftMargin: 18; implicitHeight: 1; color: Theme.cardStroke }

        // Subject
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.preferredHeight: 36
            Text {
                Layout.preferredWidth: 56
                textFormat: Text.PlainText
                text: "Subject"
                color: Theme.secondary
                font.pixelSize: Theme.font(12.5)
            }
            TextField {
                id: subjectField
                objectName: "composeSubject"
                Layout.fillWidth: true
                background: null
                color: Theme.primary
                font.pixelSize: Theme.font(14)
                font.weight: Font.DemiBold
                text: win.model.subject
                onTextEdited: win.model.subject = text
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke }

        // The format bar
        RowLayout {
            objectName: "formatBar"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 3
            Layout.bottomMargin: 3
            spacing: 2
            FormatButton { objectName: "formatBold"; label: "B"; bold: true; help: "Bold (Ctrl+B)"; onClicked: win.format("bold") }
            FormatButton { objectName: "formatItalic"; label: "I"; italic: true; help: "Italic (Ctrl+I)"; onClicked: win.format("italic") }
            FormatButton { objectName: "formatUnderline"; label: "U"; underline: true; help: "Underline (Ctrl+U)"; onClicked: win.format("underline") }
            FormatButton { objectName: "formatStrike"; label: "S"; strikeout: true; help: "Strikethrough"; onClicked: win.format("strike") }
            Rectangle { implicitWidth: 1; implicitHeight: 16; Layout.leftMargin: 4; Layout.rightMargin: 4; color: Theme.cardStroke }
            ComboBox {
                id: sizeBox
                objectName: "formatSize"
                flat: true
                implicitWidth: 64
                model: ["12 pt", "14 pt", "16 pt", "20 pt", "26 pt"]
                displayText: "Aa"
                font.pixelSize: Theme.font(12)
                indicator: null
                onActivated: (index) => {
                    bridge.setFontSize(editor.selectionStart, editor.selectionEnd, [12, 14, 16, 20, 26][index]);
                    editor.forceActiveFocus();
                }
            }
            ComboBox {
                id: colourBox
                objectName: "formatColor"
                flat: true
                implicitWidth: 64
                model: ["Default", "Red", "Orange", "Green", "Blue", "Purple", "Grey"]
                displayText: "●"
                font.pixelSize: Theme.font(12)
                indicator: null
                onActivated: (index) => {
                    bridge.setColor(editor.selectionStart, editor.selectionEnd, colourBox.textAt(index));
                    editor.forceActiveFocus();
                }
            }
            FormatButton { objectName: "formatBullets"; label: "•"; help: "Bulleted list"; onClicked: win.format("bullets") }
            FormatButton { objectName: "formatNumbers"; label: "1."; help: "Numbered list"; onClicked: win.format("numbers") }
            FormatButton { objectName: "formatLink"; label: "↗"; help: "Add link (Ctrl+K)"; onClicked: win.format("link") }
            FormatButton { objectName: "formatPicture"; label: "▣"; help: "Insert picture"; onClicked: pictureDialog.open() }
            Item { Layout.fillWidth: true }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.cardStroke; opacity: 0.5 }

        // The body
        ScrollView {
            id: bodyScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The body takes what the rows, the quote and the toolbar leave:
            // sized by its text, it pushed the toolbar out of the window
            // once the quote was open.
            Layout.minimumHeight: 60
            Layout.preferredHeight: 60
            clip: true
            TextArea {
                id: editor
                objectName: "composeBody"
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                persistentSelection: true
                leftPadding: 18
                rightPadding: 18
                topPadding: 12
                color: Theme.primary
                background: null
                font.pixelSize: Theme.font(14)
                Keys.onPressed: (event) => {
                    if (event.matches(StandardKey.Paste) && bridge.pastePicture(editor.selectionStart, editor.selectionEnd))
                        event.accepted = true;
                }
                // Joined once the text area is complete: completing it resets
                // its document to its (empty) text property.
                Component.onCompleted: bridge.document = editor.textDocument
                RichEditorBridge {
                    id: bridge
                    model: win.model
                }
            }
        }

        // The quoted message, in the locked-down web view: nothing remote.
        ColumnLayout {
            objectName: "quotedSection"
            visible: win.model.hasQuote
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 4
            Text {
                objectName: "quoteToggle"
                textFormat: Text.PlainText
                text: (win.model.showQuote ? "▾ " : "▸ ") + win.model.quoteLabel
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
                MouseArea {
                    anchors.fill: parent
                    onClicked: win.model.showQuote = !win.model.showQuote
                }
            }
            Item {
                objectName: "quotePreview"
                // The quote's words for assistive tools, which do not read the page.
                readonly property string text: win.model.quoteText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: win.model.showQuote
                Layout.fillWidth: true
                // 220 high, shorter only when Cc and Bcc leave no room for it
                // (a layout holds an item that does not fill at its preferred size).
                Layout.fillHeight: true
                Layout.preferredHeight: 220
                Layout.maximumHeight: 220
                Layout.minimumHeight: 60
                clip: true
                // The page is drawn light as the sender wrote it; its own
                // background is clear, so dark text lay on the dark window.
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: "white"
                    visible: Theme.dark
                }
                // The page is made only once the quote is opened.
                Loader {
                    id: quoteLoader
                    anchors.fill: parent
                    active: win.model.showQuote
                    sourceComponent: MessageWebView {
                        objectName: "quoteWebView"
                        loadRemote: false
                        dark: false
                        scale: 0.9
                    }
                }
                Binding {
                    target: quoteLoader.item
                    when: quoteLoader.status === Loader.Ready
                    property: "html"
                    value: win.model.quoteHTML
                }
            }
        }

        // The attachments
        AttachmentsRow {
            model: win.model
            Layout.fillWidth: true
        }

        // The AI bar
        Rectangle {
            objectName: "aiBar"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            implicitHeight: aiRow.implicitHeight + 16
            radius: 10
            color: Qt.rgba(Theme.violet.r, Theme.violet.g, Theme.violet.b, 0.07)
            RowLayout {
                id: aiRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                Text { textFormat: Text.PlainText; text: Theme.glyph("sparkles"); color: Theme.violet; font.pixelSize: Theme.font(13) }
                TextField {
                    id: aiField
                    objectName: "aiInstruction"
                    Layout.fillWidth: true
                    background: null
                    color: Theme.primary
                    font.pixelSize: Theme.font(12.5)
                    placeholderText: "Describe what to write and press Return — AI drafts it in your voice"
                    text: win.model.aiInstruction
                    onTextEdited: win.model.aiInstruction = text
                    onAccepted: win.model.runAIDraft()
                }
                BusyIndicator {
                    objectName: "aiBusy"
                    visible: win.model.aiBusy
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                }
                Button {
                    objectName: "aiFixGrammar"
                    flat: true
                    text: "Fix Grammar"
                    enabled: !win.model.aiBusy
                    font.pixelSize: Theme.font(12)
                    palette.buttonText: Theme.accent
                    palette.windowText: Theme.accent
                    onClicked: win.model.fixGrammar()
                }
            }
        }

        // Messages of the model: why a send or a draft did not go.
        Text {
            objectName: "composeError"
            visible: text.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 4
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: win.saveError.length > 0 ? win.saveError : win.model.aiError
            color: Theme.orange
            font.pixelSize: Theme.font(11)
        }

        // Toolbar
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            GradientButton {
                objectName: "composeSend"
                title: "Send"
                icon: "paperplane.fill"
                onClicked: win.model.sendNow()
                ToolTip.visible: sendHover.hovered
                ToolTip.text: "Send (Ctrl+Return)"
                ToolTip.delay: 600
                HoverHandler { id: sendHover }
            }
            QuirnToolButton {
                id: laterButton
                objectName: "composeSendLater"
                symbol: "clock"
                help: "Send later"
                onClicked: laterMenu.popup(laterButton, 0, -laterMenu.implicitHeight)
                ThemeMenu {
                    id: laterMenu
                    MenuItem { text: "In 1 hour"; onTriggered: win.model.sendAt(win.model.laterTime(0)) }
                    MenuItem { text: "This evening (6 PM)"; onTriggered: win.model.sendAt(win.model.laterTime(1)) }
                    MenuItem { text: "Tomorrow morning (8 AM)"; onTriggered: win.model.sendAt(win.model.laterTime(2)) }
                    MenuItem { text: "Monday morning (8 AM)"; onTriggered: win.model.sendAt(win.model.laterTime(3)) }
                    MenuSeparator {}
                    MenuItem { objectName: "composePickDate"; text: "Pick date && time…"; onTriggered: sendLater.open() }
                }
            }
            CheckBox {
                id: remind
                objectName: "composeRemind"
                checked: win.model.remindIfNoReply
                onToggled: win.model.remindIfNoReply = checked
                text: win.model.reminderText()
                font.pixelSize: Theme.font(11.5)
                // Drawn here: the style's picture of the mark outlives a closed window.
                indicator: Rectangle {
                    x: remind.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 16
                    implicitHeight: 16
                    radius: 4
                    color: remind.checked ? Theme.accent : "transparent"
                    border.color: remind.checked ? Theme.accent : Theme.tertiary
                    Text {
                        anchors.centerIn: parent
                        visible: remind.checked
                        textFormat: Text.PlainText
                        text: Theme.glyph("checkmark")
                        color: "white"
                        font.pixelSize: 11
                    }
                }
            }
            Item { Layout.fillWidth: true }
            ComboBox {
                id: templatesBox
                // Drawn here: the style's picture of the arrow outlives a closed window.
                indicator: Text {
                    x: templatesBox.width - width - 6
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: "▾"
                    color: Theme.secondary
                    font.pixelSize: Theme.font(11)
                }
                rightPadding: 18
                objectName: "composeTemplates"
                flat: true
                readonly property var names: win.model.templateNames()
                model: names.length > 0 ? names : ["Add templates in Settings › Writing"]
                displayText: Theme.glyph("square.and.pencil") + " Templates"
                font.pixelSize: Theme.font(12)
                implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
                onActivated: (index) => {
                    if (templatesBox.names.length > 0) win.model.insertTemplateAt(index, editor.selectionStart, editor.selectionEnd);
                }
            }
            QuirnToolButton {
                objectName: "composeAttach"
                symbol: "paperclip"
                help: "Attach files"
                onClicked: attachDialog.open()
            }
            QuirnToolButton {
                objectName: "composeDiscard"
                symbol: "trash"
                help: "Discard"
                onClicked: win.discard()
            }
        }
    }

    Dialog {
        id: linkDialog
        objectName: "linkDialog"
        anchors.centerIn: parent
        modal: true
        title: "Add a link"
        property int start: 0
        property int end: 0
        TextField {
            id: linkField
            objectName: "linkField"
            width: 300
            height: 24
            placeholderText: "https://"
            focus: true
            onAccepted: linkDialog.accept()
        }
        footer: DialogButtonBox {
            Button { objectName: "linkAdd"; text: "Add"; onClicked: linkDialog.accept() }
            Button { text: "Cancel"; onClicked: linkDialog.reject() }
        }
        onAccepted: {
            bridge.addLink(linkDialog.start, linkDialog.end, linkField.text);
            editor.forceActiveFocus();
        }
    }

    FileDialog {
        id: attachDialog
        title: "Attach files"
        fileMode: FileDialog.OpenFiles
        onAccepted: win.model.attachURLs(attachDialog.selectedFiles)
    }

    // Files dragged over the window; anything else is not taken.
    DropArea {
        id: drop
        objectName: "composeDrop"
        anchors.fill: parent
        property bool dropping: false
        onEntered: (drag) => {
            drag.accepted = drag.hasUrls;
            drop.dropping = drag.accepted;
        }
        onExited: drop.dropping = false
        onDropped: (dropEvent) => {
            drop.dropping = false;
            if (!dropEvent.hasUrls) return;
            win.model.attachURLs(dropEvent.urls);
            dropEvent.accept();
        }
    }
    Shape {
        objectName: "dropHighlight"
        anchors.fill: parent
        anchors.margins: 8
        visible: drop.dropping
        ShapePath {
            strokeColor: Theme.accent
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 3]
            fillColor: "transparent"
            startX: 14; startY: 0
            PathLine { x: dropShapeWidth.width - 14; y: 0 }
            PathArc { x: dropShapeWidth.width; y: 14; radiusX: 14; radiusY: 14 }
            PathLine { x: dropShapeWidth.width; y: dropShapeWidth.height - 14 }
            PathArc { x: dropShapeWidth.width - 14; y: dropShapeWidth.height; radiusX: 14; radiusY: 14 }
            PathLine { x: 14; y: dropShapeWidth.height }
            PathArc { x: 0; y: dropShapeWidth.height - 14; radiusX: 14; radiusY: 14 }
            PathLine { x: 0; y: 14 }
            PathArc { x: 14; y: 0; radiusX: 14; radiusY: 14 }
        }
        Item { id: dropShapeWidth; anchors.fill: parent }
    }

    FileDialog {
        id: pictureDialog
        title: "Insert picture"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        onAccepted: {
            bridge.insertPicture(editor.selectionStart, editor.selectionEnd, pictureDialog.selectedFile);
            editor.forceActiveFocus();
        }
    }

    SendLaterDialog {
        id: sendLater
        anchors.centerIn: parent
        onScheduled: (when) => win.model.sendAt(when)
    }

    Dialog {
        id: closeQuestion
        objectName: "composeCloseQuestion"
        anchors.centerIn: parent
        modal: true
        width: 380
        title: "Save this message as a draft?"
        contentItem: Text {
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Drafts are saved to your account's Drafts folder."
            color: Theme.secondary
            font.pixelSize: Theme.font(12.5)
        }
        footer: DialogButtonBox {
            Button {
                objectName: "composeSaveDraft"
                text: "Save Draft"
                onClicked: {
                    closeQuestion.close();
                    const reason = win.model.saveDraftForWindow();
                    win.saveError = reason;
                    if (reason.length > 0) return;
                    win.model.markSent();
                    win.close();
                }
            }
            Button {
                objectName: "composeDiscardDraft"
                text: "Discard"
                onClicked: {
                    closeQuestion.close();
                    win.discard();
                }
            }
            Button {
                objectName: "composeCancelClose"
                text: "Cancel"
                onClicked: closeQuestion.close()
            }
        }
    }

    // The model's questions before sending.
    Dialog {
        id: questionDialog
        objectName: "composeQuestion"
        anchors.centerIn: parent
        modal: true
        width: 380
        property string informative: ""
        property var buttons: []
        property bool answered: false
        Column {
            spacing: 14
            width: parent.width
            Text {
                width: parent.width
                visible: text.length > 0
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: questionDialog.informative
                color: Theme.secondary
                font.pixelSize: Theme.font(12.5)
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "composeQuestionFirst"
                    visible: questionDialog.buttons.length > 0
                    text: visible ? questionDialog.buttons[0] : ""
                    onClicked: win.answer(text)
                }
                Button {
                    objectName: "composeQuestionSecond"
                    visible: questionDialog.buttons.length > 1
                    text: visible ? questionDialog.buttons[1] : ""
                    onClicked: win.answer(text)
                }
            }
        }
        onClosed: if (!answered) win.model.answerQuestion("")
        Connections {
            target: win.model
            function onQuestion(message: string, informativeText: string, buttons: list<string>) {
                questionDialog.title = message;
                questionDialog.informative = informativeText;
                questionDialog.buttons = buttons;
                questionDialog.answered = false;
                questionDialog.open();
            }
        }
    }
}
