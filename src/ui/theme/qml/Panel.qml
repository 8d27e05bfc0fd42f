import QtQuick
import QtQuick.Layouts

// A rounded card with an optional header.
Rectangle {
    id: root
    property string title: ""
    property string subtitle: ""
    default property alias content: body.data
    radius: 14
    color: theme.cardFill
    implicitHeight: column.implicitHeight + 28
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        ColumnLayout {
            visible: root.title.length > 0
            spacing: 1
            Text { textFormat: Text.PlainText; text: root.title; color: theme.primary; font.pixelSize: theme.font(13.5); font.weight: Font.DemiBold }
            Text { visible: root.subtitle.length > 0; textFormat: Text.PlainText; text: root.subtitle; color: theme.secondary; font.pixelSize: theme.font(11) }
        }
        Item { id: body; Layout.fillWidth: true; Layout.fillHeight: true; implicitHeight: childrenRect.height }
    }
}
