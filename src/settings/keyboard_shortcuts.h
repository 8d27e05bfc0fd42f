#pragma once

#include "settings/settings_values.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QWindow;

namespace quirn {

class AppState;
class MailActions;
class Prefs;

// Single-key shortcuts on the main window's message list, by the chosen
// preset with the user's overrides (Prefs::customShortcuts: action raw value
// -> key, an empty key unbinds). A key is the text the key produces with
// Shift applied ("I" differs from "i"), or "Return", "Delete", "Escape",
// "Down", "Up". Nothing is cached: bindings are rebuilt on every key press.
//
// One instance is installed as the application's key monitor at launch. It
// leaves every key alone outside the main window, while text is being
// edited, and while a picker, a sheet or a modal popup is open (Escape then
// closes the topmost sheet).
class KeyboardShortcuts : public QObject {
  Q_OBJECT
public:
  enum class Action {
    next, previous, open, back, archive, trash, reply, replyAll, forward, compose, star, toggleRead, markRead,
    markUnread, snooze, move, label, spam, search, palette, undo, selectToggle, ask, important, other
  };
  Q_ENUM(Action)

  static QList<Action> allActions();
  static QString toRaw(Action action);
  static std::optional<Action> actionFromRaw(const QString &raw);
  static QString title(Action action);

  // The keys of a preset before overrides.
  static QHash<Action, QString> defaults(ShortcutPreset preset);
  // The preset's keys with the overrides applied.
  static QHash<Action, QString> binding(const Prefs &prefs);
  static QHash<Action, QString> binding(); // over Prefs::shared()
  static std::optional<QString> key(Action action, const Prefs &prefs);
  static std::optional<QString> key(Action action); // over Prefs::shared()
  // The action bound to `keyText`. When overrides give two actions the same
  // key, the one earlier in allActions() order wins, everywhere.
  static std::optional<Action> actionForKey(const QString &keyText, const Prefs &prefs);

  // Text is being edited in the focused window: a text field (editable or
  // not), an editable text area, or any item that takes text input.
  static bool isTyping();
  // The key text of a key press (see above); empty when it produces none.
  static QString keyText(const QKeyEvent *event);
  // The modal popups (sheets, dialogs) open in `window`, topmost last.
  static QList<QObject *> openModalPopups(QWindow *window);

  // `engine` may be null until the mail engine exists; actions on messages
  // then do nothing, but their keys are still used.
  KeyboardShortcuts(Prefs &prefs, AppState &state, MailActions *engine, QObject *parent = nullptr);

  void setEngine(MailActions *engine) { engine_ = engine; }
  // The "Print…" command of Ctrl+P; none leaves the key to the window.
  void setPrintCommand(std::function<void()> command) { print_ = std::move(command); }

  // Handles one key press of the application; true when it was used.
  bool handle(const QKeyEvent *event);
  // The monitor's handler: nothing when the key was used, else the event,
  // which then goes on to the window.
  QKeyEvent *monitorKeyDown(QKeyEvent *event);

  // Installs this object as the application-wide key monitor (once).
  void install();

protected:
  // The monitor: a used key press goes no further.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void run(Action action);
  // A sheet is asked for in the app state, or a modal popup is open in the
  // focused window.
  bool sheetIsOpen() const;
  void closeTopSheet();

  Prefs &prefs_;
  AppState &state_;
  MailActions *engine_;
  std::function<void()> print_;
  bool installed_ = false;
};

} // namespace quirn
