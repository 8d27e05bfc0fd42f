import QtQuick
import Quirn.Settings
import Quirn.Ask

// The main window's sheets, each opened by a field of the app state and
// closed by resetting it. Their views arrive in later versions; until then a
// sheet names itself and offers only Close.
Item {
    anchors.fill: parent
    SheetStub { title: "Command Palette"; shown: AppState.showPalette; onDismissed: AppState.showPalette = false }
    AskView { shown: AppState.showAsk; onDismissed: AppState.showAsk = false }
    UnreadSummaryView { shown: AppState.showSummary; onDismissed: AppState.showSummary = false }
    SheetStub { title: "Add Account"; shown: AppState.showAddAccount; onDismissed: AppState.showAddAccount = false }
    SheetStub { title: "Welcome to Quirn"; shown: AppState.showOnboarding; onDismissed: AppState.showOnboarding = false }
}
