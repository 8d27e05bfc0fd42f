import QtQuick

// The grid of app icon designs in the appearance settings. Pressing a cell
// chooses its design; the setting applies the icon at once, also when the
// design was already chosen.
Item {
    id: root
    // The shared Prefs.
    required property var prefs
    // The AppIconCatalog: the designs and the caption size.
    required property var catalog

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    Grid {
        id: grid
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 8
        columnSpacing: 10
        rowSpacing: 12

        Repeater {
            model: root.catalog.designs
            delegate: Item {
                id: cell
                required property var modelData
                // The repeater puts its cells in the grid, in the picker.
                readonly property AppIconPicker picker: cell.parent.parent as AppIconPicker
                objectName: "cell-" + modelData.id
                width: 64
                height: stack.implicitHeight

                Column {
                    id: stack
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 3

                    Item {
                        width: 58
                        height: 58
                        anchors.horizontalCenter: parent.horizontalCenter
                        Image {
                            x: 2; y: 2
                            width: 54; height: 54
                            source: "image://appicons/" + cell.modelData.id + "/128"
                            sourceSize.width: 128
                            sourceSize.height: 128
                            smooth: true
                            mipmap: true
                            // Kept out of the shared picture cache, which outlives every
                            // window and never lets go of its pictures.
                            cache: false
                            // Drawn off the GUI thread: the grid is made each time its
                            // tab shows, and sixteen designs drawn in place stall that
                            // tab's first frame.
                            asynchronous: true
                        }
                        Rectangle {
                            objectName: "ring-" + cell.modelData.id
                            anchors.fill: parent
                            radius: 13
                            color: "transparent"
                            border.width: 2.5
                            border.color: cell.picker.prefs.appIcon === cell.modelData.id ? cell.picker.prefs.accentHex : "transparent"
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.modelData.name
                        font.pointSize: cell.picker.catalog.captionPointSize
                        color: palette.placeholderText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        width: Math.min(implicitWidth, 64)
                        horizontalAlignment: Text.AlignHCenter
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: cell.picker.prefs.appIcon = cell.modelData.id
                }
            }
        }
    }
}
