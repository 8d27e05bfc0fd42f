import QtQuick
import Quirn.Settings
import Quirn.List
import Quirn.SettingsViews
import Quirn.Ask

// The main window's sheets, each opened by a field of the app state and
// closed by resetting it. Sheets whose views arrive in later versions name
// themselves and offer only Close.
Item {
    id: root
    required property MainWindowState mainState
    anchors.fill: parent
    AskView { shown: AppState.showAsk; onDismissed: AppState.showAsk = false }
    UnreadSummaryView { shown: AppState.showSummary; onDismissed: AppState.showSummary = false }
    AddAccountSheet { shown: AppState.showAddAccount; onDismissed: AppState.showAddAccount = false }
    OnboardingSheet { shown: AppState.showOnboarding; onDismissed: AppState.showOnboarding = false }
    RuleSheet { shown: AppState.hasRuleDraft; onDismissed: AppState.hasRuleDraft = false }
    SnoozePicker { mainState: root.mainState }
    MovePicker { mainState: root.mainState }
    LabelPicker { mainState: root.mainState }
}
