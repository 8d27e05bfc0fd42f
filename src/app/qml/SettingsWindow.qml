import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quirn.Theme
import Quirn.SettingsViews
import Quirn.Sidebar
import Quirn.App

// The settings window: nine tabs over one stack, always 780 by 600. Every
// setting takes effect as it changes; there is nothing to apply or cancel.
ApplicationWindow {
    id: win
    objectName: "settings"
    title: "Settings"
    width: 780
    height: 600
    minimumWidth: 780
    maximumWidth: 780
    minimumHeight: 600
    maximumHeight: 600
    color: Theme.canvasColor
    palette.highlight: Theme.tint
    // Buttons, fields and their sheets in the window's colours, light or
    // dark: the style's own stay light on the dark canvas.
    palette.window: Theme.canvasColor
    palette.windowText: Theme.primary
    palette.base: Theme.canvasColor
    palette.text: Theme.primary
    palette.button: Theme.cardFill
    palette.buttonText: Theme.primary
    palette.placeholderText: Theme.tertiary
    palette.highlightedText: "white"
    readonly property alias currentTab: tabs.currentIndex

    header: TabBar {
        id: tabs
        objectName: "settingsTabs"
        Repeater {
            model: ["General", "Accounts", "Writing", "AI", "Rules", "Sidebar", "Shortcuts", "Appearance", "Privacy"]
            delegate: TabButton {
                id: tab
                required property string modelData
                objectName: "settingsTab:" + modelData
                text: modelData
            }
        }
    }

    StackLayout {
        id: pages
        objectName: "settingsPages"
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        GeneralSettings { }
        AccountsSettings { }
        WritingSettings { }
        AISettings { }
        ScrollView {
            contentWidth: availableWidth
            clip: true
            RulesSettings {
                x: 20
                width: 740
            }
        }
        SidebarSettings { }
        ShortcutSettings { }
        AppearanceSettings { }
        PrivacySettings { }
    }
}
