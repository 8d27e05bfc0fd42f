import QtQuick
import QtQuick.Controls
import Quirn.Theme
import Quirn.Sidebar

// The narrow column at the window's left edge: four views that belong to no
// account, the accounts (All Inboxes first when there are two or more) with
// their unread badges and error marks, adding an account, and the settings.
Item {
    id: root
    required property AccountStripState stripState
    objectName: "accountStrip"
    width: 70

    Column {
        id: nav
        y: 6
        width: root.width
        spacing: 8
        Repeater {
            model: [
                { name: "today", title: "Today", symbol: "sun.max" },
                { name: "needsReply", title: "Needs Reply", symbol: "arrowshape.turn.up.left" },
                { name: "snoozed", title: "Snoozed", symbol: "clock" },
                { name: "calendar", title: "Calendar", symbol: "calendar" }
            ]
            delegate: Item {
                id: navButton
                required property var modelData
                readonly property AccountStripState state: (navButton.parent.parent as AccountStrip).stripState
                readonly property bool selected: navButton.state.currentNav === navButton.modelData.name
                objectName: "navButton:" + modelData.title
                x: 16
                width: 38
                height: 34
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: Theme.primaryAt(navButton.selected ? 0.1 : 0)
                }
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: Theme.glyph(navButton.modelData.symbol)
                    color: navButton.selected ? Theme.primary : Theme.secondary
                    font.pixelSize: Theme.font(15)
                    font.weight: navButton.selected ? Font.DemiBold : Font.Normal
                }
                CountBadge {
                    visible: navButton.modelData.name === "needsReply" && navButton.state.needsReplyCount > 0
                    n: navButton.state.needsReplyCount
                    x: parent.width - width / 2 + 4 - 8
                    y: -3
                }
                MouseArea {
                    id: navArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: navButton.state.selectNav(navButton.modelData.name)
                    ToolTip.visible: containsMouse
                    ToolTip.text: navButton.modelData.title
                }
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 1
            color: Theme.primaryAt(0.12)
        }
    }

    ListView {
        id: accounts
        objectName: "stripAccounts"
        y: nav.y + nav.height + 10
        width: root.width
        height: settingsButton.y - y - 8
        clip: true
        spacing: 10
        topMargin: 6
        bottomMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        model: root.stripState.buttons
        delegate: Item {
            id: accountButton
            required property int index
            required property bool all
            required property string accountID
            required property string tooltip
            required property string initials
            required property color accountColor
            required property string providerSymbol
            required property color providerColor
            required property bool selected
            required property double count
            required property bool error
            readonly property AccountStripState state: (accountButton.ListView.view.parent as AccountStrip).stripState
            objectName: accountButton.all ? "accountButton:all" : "accountButton:" + accountButton.accountID
            width: ListView.view.width
            height: 44
            Item {
                id: picture
                anchors.centerIn: parent
                width: 44
                height: 44
                transform: PressableStyle { scale: 0.94; pressed: accountArea.pressed; target: picture }
                Rectangle {
                    objectName: "accountRing"
                    anchors.fill: parent
                    radius: 13
                    color: "transparent"
                    border.width: 2
                    border.color: accountButton.selected ? Theme.primaryAt(0.85) : "transparent"
                }
                // Each button makes only its own picture.
                Loader {
                    id: picturePlace
                    x: 3
                    y: 3
                    sourceComponent: accountButton.all ? brandPicture : avatarPicture
                    readonly property Item button: accountButton
                }
                Component {
                    id: brandPicture
                    // Drawn, as in the sidebar's header.
                    Rectangle {
                        width: 38
                        height: 38
                        radius: 11
                        color: Theme.accent
                        Text {
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: Theme.glyph("tray.2.fill")
                            color: "white"
                            font.pixelSize: Theme.font(17)
                            font.bold: true
                        }
                    }
                }
                Component {
                    id: avatarPicture
                    AccountAvatar {
                        id: avatar
                        readonly property var button: (avatar.parent as Loader).parent.parent
                        size: 38
                        initials: avatar.button.initials
                        tileColor: avatar.button.accountColor
                        providerSymbol: avatar.button.providerSymbol
                        providerColor: avatar.button.providerColor
                    }
                }
                CountBadge {
                    visible: accountButton.count >= 1
                    n: accountButton.count
                    x: parent.width - width / 2 + 4 - 8
                    y: -3
                }
                Rectangle {
                    objectName: "accountErrorMark"
                    visible: accountButton.error
                    width: 16
                    height: 16
                    radius: 8
                    x: parent.width - width
                    y: parent.height - height
                    color: Theme.railColor
                    Text {
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: Theme.glyph("exclamationmark.circle.fill")
                        color: "#FF9500"
                        font.pixelSize: Theme.font(12)
                    }
                }
            }
            MouseArea {
                id: accountArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
                    if (mouse.button === Qt.RightButton) {
                        if (!accountButton.all) accountMenu.popup()
                        return
                    }
                    accountButton.state.choose(accountButton.index)
                }
                ToolTip.visible: containsMouse
                ToolTip.text: accountButton.tooltip
            }
            ThemeMenu {
                id: accountMenu
                objectName: "accountMenu"
                MenuItem {
                    objectName: "getNewMail"
                    text: "Get New Mail"
                    onTriggered: accountButton.state.getNewMail(accountButton.index)
                }
                MenuItem {
                    text: "Account Settings\u2026"
                    onTriggered: accountButton.state.openSettings()
                }
            }
        }
        footer: Item {
            id: addFooter
            width: ListView.view ? ListView.view.width : 70
            height: 48
            readonly property AccountStripState state: (addFooter.ListView.view.parent as AccountStrip).stripState
            Text {
                objectName: "addAccount"
                anchors.centerIn: parent
                width: 38
                height: 38
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: "+"
                color: Theme.secondary
                font.pixelSize: Theme.font(14)
                font.weight: Font.Medium
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: addFooter.state.addAccount()
                    ToolTip.visible: containsMouse
                    ToolTip.text: "Add Account\u2026"
                }
            }
        }
    }

    Item {
        id: settingsButton
        objectName: "stripSettings"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.height - height - 12
        width: 38
        height: 34
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: Theme.glyph("gearshape")
            color: Theme.secondary
            font.pixelSize: Theme.font(15)
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.stripState.openSettings()
            ToolTip.visible: containsMouse
            ToolTip.text: "Settings"
        }
    }
}
