import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme

// A labelled choice among titled entries: a button showing the current
// title that opens the list. (A drop-down's arrow picture would stay in
// Qt's shared picture cache for good.) Entries are titles; an entry "-" is
// a divider. `picked` hears the index chosen.
RowLayout {
    id: picker
    required property string key
    property string label: ""
    property var entries: []
    property int currentIndex: -1
    signal picked(int index)
    Layout.fillWidth: true

    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: picker.label
        color: Theme.primary
        font.pixelSize: Theme.font(13)
    }
    Button {
        id: opener
        objectName: "picker:" + picker.key
        text: (picker.currentIndex >= 0 && picker.currentIndex < picker.entries.length
               ? picker.entries[picker.currentIndex] : "") + "  ▾"
        onClicked: list.open()
        Popup {
            id: list
            objectName: "pickerList:" + picker.key
            y: opener.height
            width: Math.max(opener.width, 200)
            height: Math.min(choices.contentHeight + 8, 300)
            padding: 4
            margins: 8
            // A popup takes the window's palette only when it is made: its face
            // and its current entry's follow a change of look made with the
            // window open (the Appearance picker itself makes one).
            palette.window: Theme.canvasColor
            palette.highlight: Theme.tint
            palette.light: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.1)
            palette.midlight: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
            // The style outlines a popup in the palette's dark colour, which
            // the window makes its accent for buttons and switches.
            background: Rectangle { color: list.palette.window; border.color: Theme.cardStroke }
            ChoiceList {
                id: choices
                anchors.fill: parent
                key: picker.key
                current: picker.currentIndex
                model: picker.entries
                onChose: index => {
                    list.close();
                    picker.picked(index);
                }
            }
        }
    }
}
