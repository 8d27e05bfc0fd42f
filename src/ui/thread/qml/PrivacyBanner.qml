import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Thread

// The row between a card's top and its body: trackers removed, pictures
// from the web held back (with the way to load them) and the message's
// Translate and Summarize buttons.
RowLayout {
    id: banner

    required property RemoteContentState content
    property bool summarizing: false

    signal translateRequested
    signal summarizeRequested

    spacing: 8

    Text {
        textFormat: Text.PlainText
        text: Theme.glyph(banner.content.trackerCount > 0 ? "shield.lefthalf.filled" : "checkmark.shield")
        color: banner.content.trackerCount > 0 ? Theme.green : Theme.secondary
        font.pixelSize: Theme.font(11.5)
    }

    Text {
        id: trackerLabel
        objectName: "trackerStatus"
        textFormat: Text.PlainText
        text: banner.content.trackerText
        color: Theme.secondary
        font.pixelSize: Theme.font(12)
        font.weight: banner.content.trackerCount > 0 ? Font.Medium : Font.Normal
        ToolTip.visible: banner.content.trackerCount > 0 && trackerHover.hovered
        ToolTip.text: "This email had hidden pixels that tell the sender when and where you opened it. Quirn never loads them."
        HoverHandler { id: trackerHover }
    }

    Text {
        objectName: "imagesHidden"
        visible: banner.content.imagesHidden
        textFormat: Text.PlainText
        text: "· Images hidden"
        color: Theme.tertiary
        font.pixelSize: Theme.font(12)
        ToolTip.visible: hiddenHover.hovered
        ToolTip.text: "Pictures from the web are hidden until you choose to load them, so the sender can't see that you opened the email."
        HoverHandler { id: hiddenHover }
    }

    ToolButton {
        id: loadImages
        objectName: "loadImages"
        visible: banner.content.imagesHidden
        flat: true
        text: "Load Images"
        font.pixelSize: Theme.font(12)
        onClicked: loadImagesMenu.popup()

        ThemeMenu {
            id: loadImagesMenu
            objectName: "loadImagesMenu"
            MenuItem {
                objectName: "loadOnce"
                text: "Load Images Once"
                onTriggered: banner.content.loadOnce()
            }
            MenuItem {
                objectName: "trustSender"
                text: "Always for This Sender"
                onTriggered: banner.content.trustSender()
            }
        }
    }

    Item { Layout.fillWidth: true }

    PillButton {
        objectName: "translate"
        symbol: "translate"
        title: "Translate"
        onClicked: banner.translateRequested()
    }

    PillButton {
        objectName: "summarize"
        symbol: "sparkles"
        title: banner.summarizing ? "Summarizing…" : "Summarize"
        onClicked: banner.summarizeRequested()
    }
}
