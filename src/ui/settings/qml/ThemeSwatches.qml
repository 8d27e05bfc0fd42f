import QtQuick
import QtQuick.Layouts
import Quirn.Theme

// The built-in themes, four to a row, each a miniature window with its
// name; the current theme's swatch is ringed.
GridLayout {
    id: grid
    property var themes: []
    property string current: ""
    signal chosen(string id)
    columns: 4
    columnSpacing: 10
    rowSpacing: 10

    Repeater {
        model: grid.themes
        delegate: Item {
            id: swatch
            required property var modelData
            readonly property ThemeSwatches owner: swatch.parent as ThemeSwatches
            readonly property bool marked: swatch.owner.current === swatch.modelData.id
            objectName: "swatch:" + swatch.modelData.id
            Layout.fillWidth: true
            Layout.minimumWidth: 10
            implicitHeight: 46 + 4 + caption.implicitHeight
            Rectangle {
                id: miniature
                width: parent.width
                height: 46
                radius: 8
                clip: true
                color: swatch.modelData.canvas !== undefined ? swatch.modelData.canvas : Theme.canvasColor
                Rectangle {
                    width: 22
                    height: parent.height
                    color: swatch.modelData.rail !== undefined ? swatch.modelData.rail : Theme.railColor
                }
                Column {
                    x: 28
                    y: 6
                    spacing: 3
                    Rectangle { width: 30; height: 5; radius: 2.5; color: swatch.modelData.accent }
                    Row {
                        spacing: 3
                        Rectangle { width: 5; height: 5; radius: 2.5; color: swatch.modelData.unread }
                        Rectangle { width: 26; height: 4; radius: 2; color: Theme.secondary; opacity: 0.4 }
                    }
                    Row {
                        spacing: 3
                        Item { width: 5; height: 5 }
                        Rectangle { width: 20; height: 4; radius: 2; color: Theme.secondary; opacity: 0.3 }
                    }
                }
            }
            Rectangle {
                anchors.fill: miniature
                radius: 8
                color: "transparent"
                border.width: swatch.marked ? 2 : 1
                border.color: swatch.marked ? Theme.tint : Theme.cardStroke
            }
            Text {
                id: caption
                anchors.top: miniature.bottom
                anchors.topMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: swatch.modelData.name
                color: Theme.secondary
                font.pixelSize: Theme.font(11)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: swatch.owner.chosen(swatch.modelData.id)
            }
        }
    }
}
