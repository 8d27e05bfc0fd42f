/*
 * Shows the key bindings and records new ones. The style and the custom keys live in Prefs, whose
 * signals are relayed as bindingsChanged; only the action being recorded is held here. A recording
 * runs from startRecording through recordKey to store, which writes the key and ends it.
 */
#include "ui/settings/shortcut_settings_state.h"

#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"

#include <QKeyEvent>
#include <QVariantMap>

namespace quirn {

ShortcutSettingsState::ShortcutSettingsState(QObject *parent) : QObject(parent) {
  Prefs &prefs = Prefs::shared();
  connect(&prefs, &Prefs::shortcutPresetChanged, this, &ShortcutSettingsState::bindingsChanged);
  connect(&prefs, &Prefs::customShortcutsChanged, this, &ShortcutSettingsState::bindingsChanged);
}

QStringList ShortcutSettingsState::styleTitles() {
  // The order must follow the numeric values of ShortcutPreset, because style() is used as an
  // index into this list.
  return {QStringLiteral("Gmail"), QStringLiteral("Superhuman"), QStringLiteral("Apple Mail")};
}

int ShortcutSettingsState::style() const { return int(Prefs::shared().shortcutPreset()); }

void ShortcutSettingsState::setStyle(int index) {
  // Choosing the current style again returns here, which keeps the recorded keys.
  if (index < 0 || index > int(ShortcutPreset::appleMail) || index == style()) return;
  Prefs::shared().setShortcutPreset(ShortcutPreset(index));
  Prefs::shared().setCustomShortcuts({});
}

QString ShortcutSettingsState::resetTitle() const {
  return QStringLiteral("Reset to %1 Defaults").arg(styleTitles().value(style()));
}

QVariantList ShortcutSettingsState::rows() const {
  const QHash<KeyboardShortcuts::Action, QString> binding = KeyboardShortcuts::binding();
  QVariantList out;
  for (KeyboardShortcuts::Action a : KeyboardShortcuts::allActions()) {
    const QString key = binding.value(a);
    out << QVariantMap{{QStringLiteral("raw"), KeyboardShortcuts::toRaw(a)},
                       {QStringLiteral("title"), KeyboardShortcuts::title(a)},
                       {QStringLiteral("key"), key.isEmpty() ? QStringLiteral("\u2014") : key}};
  }
  return out;
}

void ShortcutSettingsState::startRecording(const QString &raw) {
  // An unknown action is ignored, so recording_ holds either nothing or a valid raw value.
  if (!KeyboardShortcuts::actionFromRaw(raw) || raw == recording_) return;
  recording_ = raw;
  emit recordingChanged();
}

bool ShortcutSettingsState::recordKey(int key, int modifiers, const QString &text) {
  if (recording_.isEmpty()) return false;
  // Escape is tested before its key text is asked for, so it can never be bound itself. The empty
  // text it stores is an entry of its own, unlike having no entry.
  if (key == Qt::Key_Escape) {
    store(recording_, QString());
    return true;
  }
  // The text the key monitor compares with, so the recorded key is the one
  // that will trigger the action.
  const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
  const QString keyText = KeyboardShortcuts::keyText(&event);
  if (keyText.isEmpty()) return false;
  store(recording_, keyText);
  return true;
}

void ShortcutSettingsState::store(const QString &raw, const QString &keyText) {
  StringMap custom = Prefs::shared().customShortcuts();
  custom.insert(raw, keyText);
  Prefs::shared().setCustomShortcuts(custom);
  // raw refers to recording_ when called from recordKey, so clearing must come after the insert;
  // done earlier, the key would be filed under an empty name.
  recording_.clear();
  emit recordingChanged();
}

// The style stays, and a running recording goes on.
void ShortcutSettingsState::resetToDefaults() { Prefs::shared().setCustomShortcuts({}); }

}  // namespace quirn
