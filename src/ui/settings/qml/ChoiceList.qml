import QtQuick
import QtQuick.Controls
import Quirn.Theme

// The open list of a ChoicePicker: one entry per title, "-" a divider.
ListView {
    id: choices
    required property string key
    property int current: -1
    signal chose(int index)
    clip: true
    delegate: ItemDelegate {
        id: entry
        required property int index
        required property string modelData
        readonly property ChoiceList owner: entry.ListView.view as ChoiceList
        objectName: "choice:" + entry.owner.key + ":" + entry.index
        width: entry.owner.width
        height: entry.modelData === "-" ? 9 : implicitHeight
        enabled: entry.modelData !== "-"
        highlighted: entry.index === entry.owner.current
        // Sound names come from files: shown as they are.
        contentItem: Text {
            textFormat: Text.PlainText
            text: entry.modelData === "-" ? "" : entry.modelData
            color: Theme.primary
            font.pixelSize: Theme.font(13)
            elide: Text.ElideRight
        }
        Rectangle {
            visible: entry.modelData === "-"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Theme.cardStroke
        }
        onClicked: entry.owner.chose(entry.index)
    }
}
