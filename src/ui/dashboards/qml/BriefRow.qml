import QtQuick
import Quirn.Theme

// A row of a brief panel: the person's avatar, the title over its detail.
HoverRow {
    id: root
    required property var row
    objectName: "briefRow"
    implicitHeight: 38
    Row {
        width: parent.width
        spacing: 10
        Avatar {
            name: root.row.name
            email: root.row.email
            size: 26
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            width: parent.width - 36
            spacing: 1
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "briefRowTitle"
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: root.row.title.length > 0 ? root.row.title : "(No subject)"
                color: Theme.primary
                font.pixelSize: Theme.font(13)
                font.weight: Font.Medium
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: root.row.detail
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
            }
        }
    }
}
