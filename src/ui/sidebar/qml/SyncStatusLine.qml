import QtQuick
import Quirn.Theme
import Quirn.Sidebar

// The foot of the sidebar: one line per account whose last pass failed
// (each opens the settings), then what is happening now or when mail was
// last brought up to date.
Column {
    id: root
    required property SidebarState sidebarState
    objectName: "syncStatusLine"
    spacing: 4
    bottomPadding: 6
    leftPadding: 12
    rightPadding: 12

    // The relative time moves on while nothing else changes.
    Timer {
        interval: 30000
        running: root.visible
        repeat: true
        onTriggered: root.sidebarState.refreshStatus()
    }

    Repeater {
        model: root.sidebarState.errorLines
        delegate: Item {
            id: errorLine
            required property string modelData
            objectName: "syncError"
            // Repeated into the line itself.
            readonly property SyncStatusLine line: errorLine.parent as SyncStatusLine
            width: errorLine.line.width - 24
            height: errorText.implicitHeight
            Text {
                id: mark
                objectName: "syncErrorMark"
                textFormat: Text.PlainText
                text: Theme.glyph("exclamationmark.triangle.fill")
                color: "#FF9500"
                font.pixelSize: Theme.font(11)
            }
            Text {
                id: errorText
                objectName: "syncErrorText"
                x: mark.width + 6
                width: parent.width - x
                textFormat: Text.PlainText
                text: errorLine.modelData
                color: Theme.tertiary
                font.pixelSize: Theme.font(11)
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: errorLine.line.sidebarState.openSettings()
            }
        }
    }

    Row {
        objectName: "syncStatus"
        visible: root.sidebarState.statusKind !== "none"
        spacing: 6
        height: statusText.implicitHeight
        SyncSpinner {
            visible: root.sidebarState.statusKind !== "updated"
            anchors.verticalCenter: parent.verticalCenter
            size: 10
            lineWidth: 1.5
        }
        Text {
            id: statusText
            objectName: "syncStatusText"
            textFormat: Text.PlainText
            text: root.sidebarState.statusText
            color: Theme.tertiary
            font.pixelSize: Theme.font(11)
        }
    }
}
