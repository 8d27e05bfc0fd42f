import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quirn.Theme
import Quirn.Settings
import Quirn.SettingsViews

// The Appearance tab: light or dark, the colour theme and single colours,
// the launcher icon, the list's density and photos, and the text sizes.
ScrollView {
    id: root
    objectName: "appearanceSettings"
    readonly property AppearanceSettingsState state: looks
    // The well whose dialog is open: "accent", "rail", "canvas" or "unread".
    property string well: ""
    contentWidth: availableWidth
    clip: true

    AppearanceSettingsState { id: looks }

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 14

        Item { implicitHeight: 6 }

        SettingsSection {
            ChoicePicker {
                key: "appearance"
                label: "Appearance"
                entries: looks.appearanceTitles
                currentIndex: looks.appearance
                onPicked: index => looks.appearance = index
            }
            SwitchRow {
                key: "darkEmails"
                label: "Show emails dark in Dark Mode"
                checked: Prefs.darkEmails
                onToggled: on => Prefs.darkEmails = on
            }
        }

        SettingsSection {
            title: "Colour theme"
            ThemeSwatches {
                Layout.fillWidth: true
                themes: looks.themes
                current: looks.currentTheme
                onChosen: id => looks.applyTheme(id)
            }
        }

        SettingsSection {
            title: "Colour each part"
            ColourWell { key: "accent"; label: "Accent"; colour: looks.accentColor; onPick: k => root.openWell(k) }
            ColourWell { key: "rail"; label: "Sidebar"; colour: Theme.railColor; onPick: k => root.openWell(k) }
            ColourWell { key: "canvas"; label: "Background"; colour: Theme.canvasColor; onPick: k => root.openWell(k) }
            ColourWell { key: "unread"; label: "Unread dot"; colour: Theme.unreadColor; onPick: k => root.openWell(k) }
            Button {
                objectName: "resetThemeColours"
                text: "Reset to Theme Colours"
                onClicked: looks.resetToThemeColours()
            }
        }

        SettingsSection {
            title: "Launcher icon"
            // Made only while the tab shows: the designs are pictures, which
            // the scene graph keeps until their window is hidden.
            Loader {
                id: icons
                objectName: "appIconPickerLoader"
                Layout.fillWidth: true
                // Made over the next frames, so the tab's first frame waits for none of it.
                asynchronous: true
            }
        }

        SettingsSection {
            title: "List"
            ChoicePicker {
                key: "density"
                label: "Density"
                entries: looks.densityTitles
                currentIndex: looks.density
                onPicked: index => looks.density = index
            }
            // The desktop has no contacts permission to ask for.
            SwitchRow {
                key: "contactPhotos"
                label: "Show contact photos"
                checked: Prefs.contactPhotos
                onToggled: on => Prefs.contactPhotos = on
            }
        }

        SettingsSection {
            title: "Text size"
            ScaleRow {
                key: "textScale"
                label: "Whole app"
                from: 0.85
                to: 1.35
                scale: looks.textScale
                percent: looks.textScalePercent
                onMoved: v => looks.textScale = v
            }
            ScaleRow {
                key: "emailTextScale"
                label: "Emails"
                from: 0.8
                to: 1.5
                scale: looks.emailTextScale
                percent: looks.emailTextScalePercent
                onMoved: v => looks.emailTextScale = v
            }
        }

        Item { implicitHeight: 6 }
    }

    ColorDialog {
        id: colourDialog
        onAccepted: looks.setColour(root.well, colourDialog.selectedColor)
    }

    onVisibleChanged: root.showIcons()
    Component.onCompleted: root.showIcons()

    function showIcons() {
        if (root.visible)
            icons.setSource("qrc:/Quirn/Settings/AppIconPicker.qml", { prefs: Prefs, catalog: looks.iconCatalog });
        else
            icons.source = "";
    }

    function openWell(key: string) {
        root.well = key;
        colourDialog.open();
    }
}
