import QtQuick

// The first run in a sheet, made fresh (welcome page, no test sent) each
// time it opens.
SettingsSheet {
    id: sheet
    objectName: "sheet:Welcome to Quirn"
    Loader {
        id: body
        active: sheet.shown
        sourceComponent: OnboardingView {}
        onLoaded: (body.item as OnboardingView).finished.connect(sheet.dismissed)
    }
}
