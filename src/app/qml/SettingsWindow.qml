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
    // A highlighted button's face and a switched-on switch's track: the
    // style's own are a dark grey in either look.
    palette.dark: Theme.tint
    palette.brightText: "white"
    // The controls' own text (buttons, fields, pickers, tabs) at the size of
    // the labels beside them, so it grows with the text scale too.
    font.pixelSize: Theme.font(13)
    readonly property alias currentTab: tabs.currentIndex

    header: TabBar {
        id: tabs
        objectName: "settingsTabs"
        // The style draws the tabs not chosen in its own dark grey with white
        // text whatever the look; here they are a shade of the canvas.
        palette.dark: Theme.cardStroke
        palette.brightText: Theme.secondary
        palette.mid: Theme.cardStroke
        // Each tab as wide as its title asks, shared out over the window's
        // width: with larger text, equal widths would cut the longer titles.
        // The titles grow with the text scale as far as all nine still fit.
        readonly property real tabPadding: 6
        readonly property real spare: win.width - titles.count * 2 * tabPadding - (titles.count - 1) * spacing
        font.pixelSize: Math.min(Theme.font(13), Math.floor(13 * spare / Math.max(1, titlesAt13.advanceWidth)))
        TextMetrics {
            id: titlesAt13
            font.pixelSize: 13
            text: titles.model.join("")
        }
        // Whole pixels, so the parting between two tabs stays sharp; the
        // last takes what rounding leaves.
        readonly property var tabWidths: {
            let sum = 0;
            for (let i = 0; i < titles.count; ++i) {
                const t = titles.itemAt(i);
                if (!t) return [];
                sum += t.implicitWidth;
            }
            const room = win.width - (titles.count - 1) * spacing;
            let widths = [], used = 0;
            for (let i = 0; i < titles.count; ++i) {
                const w = i === titles.count - 1 ? room - used : Math.floor(room * titles.itemAt(i).implicitWidth / sum);
                widths.push(w);
                used += w;
            }
            return widths;
        }
        // Given to the tabs from here, since a delegate cannot see the bar.
        onTabWidthsChanged: {
            for (let i = 0; i < tabWidths.length; ++i)
                titles.itemAt(i).width = tabWidths[i];
        }
        Repeater {
            id: titles
            model: ["General", "Accounts", "Writing", "AI", "Rules", "Sidebar", "Shortcuts", "Appearance", "Privacy"]
            delegate: TabButton {
                id: tab
                required property string modelData
                objectName: "settingsTab:" + modelData
                text: modelData
                padding: 6  // the bar's tabPadding
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                contentItem: Text {
                    text: tab.text
                    textFormat: Text.PlainText
                    font: tab.font
                    color: tab.checked ? tab.palette.windowText : tab.palette.brightText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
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
