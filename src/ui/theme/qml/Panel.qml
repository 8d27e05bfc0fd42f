import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// A rounded card with an optional header: a badge of `symbol` in `color`
// (only with a symbol), the title and a subtitle. Without a title there is
// no header at all.
Item {
    id: root
    property string title: ""
    property string symbol: ""
    property color color: Theme.accent
    property string subtitle: ""
    default property alias content: body.data
    implicitHeight: column.implicitHeight + 28
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.cardFill
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        RowLayout {
            objectName: "panelHeader"
            visible: root.title.length > 0
            Layout.fillWidth: true
            spacing: 8
            IconBadge {
                objectName: "panelBadge"
                visible: root.symbol.length > 0
                symbol: root.symbol
                color: root.color
                size: 20
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 1
                Layout.alignment: Qt.AlignVCenter
                Text { textFormat: Text.PlainText; text: root.title; color: Theme.primary; font.pixelSize: Theme.font(13.5); font.weight: Font.DemiBold }
                Text { visible: root.subtitle.length > 0; textFormat: Text.PlainText; text: root.subtitle; color: Theme.secondary; font.pixelSize: Theme.font(11) }
            }
            Item { Layout.fillWidth: true }
        }
        Item { id: body; Layout.fillWidth: true; Layout.fillHeight: true; implicitHeight: childrenRect.height }
    }
}
