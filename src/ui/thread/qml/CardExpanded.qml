import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The expanded part of a message card: the banner, then the failure, the
// loading row or the attachments and translation, then the body.
MessageBody {
    id: part

    property MessageCardState logic: null
    property RemoteContentState remote: null
    property string loadError
    property string translated

    readonly property string bodyState: part.logic ? part.logic.bodyState : "loading"
    readonly property int attachmentCount: part.logic ? part.logic.attachments.count : 0

    objectName: "messageBody"
    content: part.remote
    showsBody: part.bodyState === "body"
    parsedHTML: part.logic ? part.logic.parsedHTML : ""
    displayBody: part.logic ? part.logic.bodyDocument : ""
    senderEmail: part.logic ? part.logic.senderEmail : ""
    dark: part.logic ? part.logic.darkBody : false
    scale: part.logic ? part.logic.bodyScale : 1.0

    Text {
        objectName: "loadError"
        visible: part.bodyState === "error"
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: Theme.glyph("exclamationmark.triangle") + " " + part.loadError
        color: Theme.orange
        font.pixelSize: Theme.font(12)
        wrapMode: Text.Wrap
    }

    RowLayout {
        objectName: "loadingRow"
        visible: part.bodyState === "loading"
        Layout.preferredHeight: 40
        spacing: 8
        BusyIndicator {
            running: part.bodyState === "loading"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Text {
            textFormat: Text.PlainText
            text: "Loading…"
            color: Theme.secondary
            font.pixelSize: Theme.font(12)
        }
    }

    Text {
        objectName: "attachmentCount"
        visible: part.bodyState === "body" && part.attachmentCount > 0
        textFormat: Text.PlainText
        text: part.logic ? part.logic.attachmentCountText : ""
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
        font.weight: Font.DemiBold
    }

    AttachmentStrip {
        objectName: "attachmentStrip"
        visible: part.bodyState === "body" && part.attachmentCount > 0
        Layout.fillWidth: true
        files: part.logic ? part.logic.attachments : null
    }

    Rectangle {
        objectName: "translation"
        visible: part.bodyState === "body" && part.translated.length > 0
        Layout.fillWidth: true
        implicitHeight: translation.implicitHeight + 20
        radius: 10
        color: part.logic ? part.logic.translationFill : "transparent"
        TextEdit {
            id: translation
            anchors.fill: parent
            anchors.margins: 10
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: part.translated
            color: Theme.primary
            font.pixelSize: Theme.font(13.5)
        }
    }
}
