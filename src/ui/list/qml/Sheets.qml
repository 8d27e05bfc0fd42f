import QtQuick
import QtQuick.Controls

// The main window's sheets, each opened by a field of the app state and
// closed by resetting it. Their views arrive in later versions; until then a
// sheet names itself and offers only Close.
Item {
    anchors.fill: parent
    SheetStub { title: "Command Palette"; shown: appState.showPalette; onDismissed: appState.showPalette = false }
    SheetStub { title: "Ask"; shown: appState.showAsk; onDismissed: appState.showAsk = false }
    SheetStub { title: "Unread Summary"; shown: appState.showSummary; onDismissed: appState.showSummary = false }
    SheetStub { title: "Add Account"; shown: appState.showAddAccount; onDismissed: appState.showAddAccount = false }
    SheetStub { title: "Welcome to Quirn"; shown: appState.showOnboarding; onDismissed: appState.showOnboarding = false }
}
