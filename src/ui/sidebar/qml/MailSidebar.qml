import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Sidebar

// The main window's left column: who the mail is from (the mark or the
// focused account), Compose and Ask, the user's ordered places, and the
// sync status line at the foot.
Item {
    id: root
    required property SidebarState sidebarState
    objectName: "mailSidebar"
    width: 228

    Row {
        id: header
        objectName: "sidebarHeader"
        x: 12
        y: 4
        width: root.width - 24
        height: 34
        spacing: 10
        // The all-accounts tile; the application's picture leaks its
        // texture in this window under the leak checker (Qt 6.4), so a
        // drawn tile stands in for it.
        Rectangle {
            objectName: "headerMark"
            visible: !root.sidebarState.headerFocused
            width: 34
            height: 34
            radius: 0.29 * width
            color: Theme.accent
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: Theme.glyph("tray.2.fill")
                color: "white"
                font.pixelSize: Theme.font(16)
                font.bold: true
            }
        }
        Avatar {
            objectName: "headerAvatar"
            visible: root.sidebarState.headerFocused
            size: 34
            name: root.sidebarState.headerName
            email: root.sidebarState.headerEmail
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - 44
            spacing: 1
            Text {
                objectName: "sidebarTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: root.sidebarState.headerTitle
                color: Theme.primary
                font.pixelSize: Theme.font(13.5)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "sidebarSubtitle"
                width: parent.width
                textFormat: Text.PlainText
                text: root.sidebarState.headerSubtitle
                color: Theme.secondary
                font.pixelSize: Theme.font(11.5)
                elide: Text.ElideRight
            }
        }
    }

    Row {
        id: actions
        x: 10
        y: header.y + header.height + 12
        width: root.width - 20
        height: 36
        spacing: 8
        Item {
            id: composeButton
            objectName: "composeButton"
            width: actions.width - askButton.width - 8
            height: 36
            Rectangle {
                id: composeCapsule
                anchors.fill: parent
                radius: height / 2
                // White on a light rail; on a dark one a face a step lighter
                // than the rail, so the button neither glares nor vanishes.
                // Each colour reads Theme.dark itself, so that a change of
                // look redraws it.
                color: Theme.dark ? Qt.tint(Theme.railColor, Qt.rgba(1, 1, 1, 0.1)) : "white"
                border.width: 1
                border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
                transform: PressableStyle { scale: 0.97; pressed: composeArea.pressed; target: composeCapsule }
                Row {
                    id: composeRow
                    x: 12
                    width: parent.width - 24
                    height: parent.height
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: Theme.glyph("square.and.pencil")
                        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
                        font.pixelSize: Theme.font(13.5)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        id: composeLabel
                        objectName: "composeLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "Compose"
                        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
                        font.pixelSize: Theme.font(14)
                        font.weight: Font.DemiBold
                    }
                }
                Rectangle {
                    objectName: "composeKeyHint"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    // With large text the label and the hint no longer fit
                    // side by side: the label wins.
                    visible: composeRow.x + composeRow.implicitWidth + 2 + width + anchors.rightMargin
                             <= composeCapsule.width
                    width: keyHint.implicitWidth + 12
                    height: keyHint.implicitHeight + 4
                    radius: height / 2
                    color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
                    Text {
                        id: keyHint
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: "Ctrl+N"
                        color: Theme.dark ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
                        font.pixelSize: Theme.font(10.5)
                        font.weight: Font.Medium
                    }
                }
            }
            MouseArea {
                id: composeArea
                anchors.fill: parent
                onClicked: root.sidebarState.compose()
            }
        }
        Item {
            id: askButton
            objectName: "askButton"
            width: 36
            height: 36
            Rectangle {
                id: askCircle
                objectName: "askCircle"
                anchors.fill: parent
                radius: width / 2
                color: Theme.primaryAt(0.07)
                transform: PressableStyle { scale: 0.92; pressed: askArea.pressed; target: askCircle }
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: Theme.glyph("sparkles")
                    color: Theme.violet
                    font.pixelSize: Theme.font(14)
                    font.weight: Font.DemiBold
                }
            }
            MouseArea {
                id: askArea
                objectName: "askButton"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.sidebarState.ask()
                ToolTip.visible: containsMouse
                ToolTip.text: "Ask Quirn (Ctrl+J)"
            }
        }
    }

    ListView {
        id: list
        objectName: "sidebarList"
        x: 8
        y: actions.y + actions.height + 12
        width: root.width - 16
        height: status.y - y
        clip: true
        spacing: 1
        boundsBehavior: Flickable.StopAtBounds
        model: root.sidebarState.rows
        delegate: SidebarRow { }
    }

    SyncStatusLine {
        id: status
        sidebarState: root.sidebarState
        width: root.width
        y: root.height - height
    }
}
