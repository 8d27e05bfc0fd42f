/*
 * Turns key presses seen by an application-wide event filter into selection changes in AppState
 * and message actions on MailActions. A key press goes from eventFilter through monitorKeyDown to
 * handle, which applies its guards in a fixed order, then through keyText and actionForKey to run.
 * The lookup part is static: preset keys, then the user's overrides, then a search in enum order.
 * The sheet part finds popups through Qt's meta-object, and the check and the closing share one
 * search. Selection, sheet flags and picker targets live in AppState, so what run sets there
 * decides what handle lets through on the next key.
 */
#include "settings/keyboard_shortcuts.h"

#include "settings/app_state.h"
#include "settings/mail_actions.h"
#include "settings/prefs.h"
#include "settings/window_kinds.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace quirn {

using Action = KeyboardShortcuts::Action;

// Read from the meta-object, so a new enumerator shows up here without a second list to maintain.
// The order is that of declaration, and actionForKey relies on it to settle duplicate keys.
QList<Action> KeyboardShortcuts::allActions() {
  const QMetaEnum m = QMetaEnum::fromType<Action>();
  QList<Action> out;
  for (int i = 0; i < m.keyCount(); ++i) out << Action(m.value(i));
  return out;
}

// The raw value is the enumerator's own name, such as "replyAll". Overrides in the preferences are
// keyed by it, so renaming an enumerator leaves the overrides stored under the old name unmatched.
QString KeyboardShortcuts::toRaw(Action action) {
  return QString::fromLatin1(QMetaEnum::fromType<Action>().valueToKey(int(action)));
}

// The match is exact, including case: "archive" is found, "Archive" is not.
std::optional<Action> KeyboardShortcuts::actionFromRaw(const QString &raw) {
  for (Action a : allActions())
    if (toRaw(a) == raw) return a;
  return std::nullopt;
}

QString KeyboardShortcuts::title(Action action) {
  switch (action) {
  case Action::next: return QStringLiteral("Next conversation");
  case Action::previous: return QStringLiteral("Previous conversation");
  case Action::open: return QStringLiteral("Open conversation");
  case Action::back: return QStringLiteral("Back to list");
  case Action::archive: return QStringLiteral("Archive");
  case Action::trash: return QStringLiteral("Delete");
  case Action::reply: return QStringLiteral("Reply");
  case Action::replyAll: return QStringLiteral("Reply all");
  case Action::forward: return QStringLiteral("Forward");
  case Action::compose: return QStringLiteral("New message");
  case Action::star: return QStringLiteral("Star");
  case Action::toggleRead: return QStringLiteral("Read / unread");
  case Action::markRead: return QStringLiteral("Mark as read");
  case Action::markUnread: return QStringLiteral("Mark as unread");
  case Action::snooze: return QStringLiteral("Snooze");
  case Action::move: return QStringLiteral("Move to folder");
  case Action::label: return QStringLiteral("Label");
  case Action::spam: return QStringLiteral("Mark as spam");
  case Action::search: return QStringLiteral("Search");
  case Action::palette: return QStringLiteral("Command palette");
  case Action::undo: return QStringLiteral("Undo");
  case Action::selectToggle: return QStringLiteral("Select conversation");
  case Action::ask: return QStringLiteral("Ask Quirn");
  case Action::important: return QStringLiteral("Go to Important");
  case Action::other: return QStringLiteral("Go to Other");
  }
  // Reached only for a value outside the enum. With no default case above, a compiler can warn
  // when a new enumerator has no title.
  return {};
}

// Keys are the text typed, so "#" stands for whatever combination produces it on the user's
// layout. An action missing from a preset has no key until an override gives it one: toggleRead
// and palette under gmail; back, palette, markRead and markUnread under superhuman.
QHash<Action, QString> KeyboardShortcuts::defaults(ShortcutPreset preset) {
  switch (preset) {
  case ShortcutPreset::gmail:
    return {{Action::next, "j"},    {Action::previous, "k"},  {Action::open, "o"},     {Action::back, "u"},
            {Action::archive, "e"}, {Action::trash, "#"},     {Action::reply, "r"},    {Action::replyAll, "a"},
            {Action::forward, "f"}, {Action::compose, "c"},   {Action::star, "s"},     {Action::markRead, "I"},
            {Action::markUnread, "U"}, {Action::snooze, "b"}, {Action::move, "v"},     {Action::label, "l"},
            {Action::spam, "!"},    {Action::search, "/"},    {Action::undo, "z"},     {Action::selectToggle, "x"},
            {Action::ask, "?"},     {Action::important, "1"}, {Action::other, "2"}};
  case ShortcutPreset::superhuman:
    return {{Action::next, "j"},    {Action::previous, "k"},  {Action::open, "o"},     {Action::archive, "e"},
            {Action::trash, "#"},   {Action::reply, "r"},     {Action::replyAll, "a"}, {Action::forward, "f"},
            {Action::compose, "c"}, {Action::star, "s"},      {Action::toggleRead, "u"}, {Action::snooze, "h"},
            {Action::move, "v"},    {Action::label, "l"},     {Action::spam, "!"},     {Action::search, "/"},
            {Action::undo, "z"},    {Action::selectToggle, "x"}, {Action::ask, "?"},   {Action::important, "1"},
            {Action::other, "2"}};
  // No single keys at all; only the fixed keys in handle and the user's overrides work with this
  // preset.
  case ShortcutPreset::appleMail: return {};
  }
  return {};
}

QHash<Action, QString> KeyboardShortcuts::binding(const Prefs &prefs) {
  // The preset goes in first so that an override replaces its key. With the gmail preset and the
  // override "archive" -> "y", "y" archives and "e" is no longer bound to anything.
  QHash<Action, QString> keys = defaults(prefs.shortcutPreset());
  const StringMap overrides = prefs.customShortcuts();
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    const auto action = actionFromRaw(it.key());
    // A stored name that matches no action is skipped, and the remaining overrides still apply.
    if (!action) continue;
    // Removing the entry, rather than storing an empty key, keeps empty texts out of the result,
    // so a lookup finds either a real key or nothing.
    if (it.value().isEmpty()) keys.remove(*action);
    else keys.insert(*action, it.value());
  }
  return keys;
}

QHash<Action, QString> KeyboardShortcuts::binding() { return binding(Prefs::shared()); }

std::optional<QString> KeyboardShortcuts::key(Action action) { return key(action, Prefs::shared()); }

std::optional<QString> KeyboardShortcuts::key(Action action, const Prefs &prefs) {
  const auto keys = binding(prefs);
  const auto it = keys.find(action);
  return it == keys.end() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<Action> KeyboardShortcuts::actionForKey(const QString &keyText, const Prefs &prefs) {
  // Pressing Shift alone, for example, produces no text and must not match anything.
  if (keyText.isEmpty()) return std::nullopt;
  const auto keys = binding(prefs);
  // Walks the enum rather than the hash, whose iteration order is not fixed. With the gmail preset
  // and the override "label" -> "e", both archive and label hold "e"; archive is declared earlier
  // and wins each time.
  for (Action a : allActions()) {
    const auto it = keys.find(a);
    if (it != keys.end() && *it == keyText) return a;
  }
  return std::nullopt;
}

// The web engine's own items come from a library built without run-time
// type information, which the sanitizer's vptr check cannot tell from a
// broken object: the checks here only ask Qt's meta-object about them.
#define QUIRN_FOREIGN_OBJECTS __attribute__((no_sanitize("vptr")))

QUIRN_FOREIGN_OBJECTS bool KeyboardShortcuts::isTyping() {
  QWindow *window = QGuiApplication::focusWindow();
  if (!window) return false;
  QObject *focus = window->focusObject();
  // The window itself is the focus object when no item inside it has focus, so there is nothing to
  // type into.
  if (!focus || focus == window) return false;
  // Qt Quick's text field and text area, by class name so that no scene
  // module needs linking here.
  if (focus->inherits("QQuickTextInput")) return true;
  // A read-only text area, such as one that only displays text for selection, does not hold back
  // the shortcuts.
  if (focus->inherits("QQuickTextEdit")) return !focus->property("readOnly").toBool();
  // Anything else that takes text input says so to the input method.
  QInputMethodQueryEvent query(Qt::ImEnabled);
  // sendEvent delivers synchronously, so the answer is in the query when it returns. An item that
  // does not answer leaves the value invalid, which reads as false. The event also passes through
  // this class's own filter, which ignores it because it is not a key press.
  QCoreApplication::sendEvent(focus, &query);
  return query.value(Qt::ImEnabled).toBool();
}

// Named keys are mapped first because their text is a control character or empty. Backspace and
// Delete share one name, so both trash the selection.
QString KeyboardShortcuts::keyText(const QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Return: return QStringLiteral("Return");
  case Qt::Key_Backspace:
  case Qt::Key_Delete: return QStringLiteral("Delete");
  case Qt::Key_Escape: return QStringLiteral("Escape");
  case Qt::Key_Down: return QStringLiteral("Down");
  case Qt::Key_Up: return QStringLiteral("Up");
  default: return event->text();
  }
}

namespace {

// Looks at direct children only; the overload for items does the descent.
QUIRN_FOREIGN_OBJECTS void collectPopups(QObject *object, QList<QObject *> &out) {
  for (QObject *child : object->children())
    if (child->inherits("QQuickPopup") && !out.contains(child)) out << child;
}

// Descends by visual children, but looks for popups among each item's QObject children, since a
// popup is not an item and does not appear in childItems().
QUIRN_FOREIGN_OBJECTS void collectPopups(QQuickItem *item, QList<QObject *> &out) {
  // The cast picks the overload for plain objects. Without it this call would choose this same
  // function again and never end.
  collectPopups(static_cast<QObject *>(item), out);
  for (QQuickItem *child : item->childItems()) collectPopups(child, out);
}

// Where a popup stands among its siblings on the overlay: (z, position).
std::pair<double, qsizetype> stacking(QObject *popup) {
  auto *content = qvariant_cast<QQuickItem *>(popup->property("contentItem"));
  QQuickItem *frame = content ? content->parentItem() : nullptr;
  // Without a frame there is no place among siblings to read, so the popup's own z is used and
  // position -1 puts it below placed popups of equal z.
  if (!frame) return {popup->property("z").toDouble(), -1};
  // Among siblings of equal z the later one is painted on top, so the index breaks ties. Pairs
  // compare z first: (0, 3) sorts below (1, 0) although its index is higher.
  const qsizetype at = frame->parentItem() ? frame->parentItem()->childItems().indexOf(frame) : -1;
  return {frame->z(), at};
}

} // namespace

QList<QObject *> KeyboardShortcuts::openModalPopups(QWindow *window) {
  QList<QObject *> popups;
  // Also yields null for a null window, so callers may pass focusWindow() unchecked.
  auto *quick = qobject_cast<QQuickWindow *>(window);
  if (!quick) return popups;
  // Popups are QObject children of the item or window that declares them,
  // or that createObject() was given (found by class name, so no Controls
  // module needs linking here).
  collectPopups(static_cast<QObject *>(quick), popups);
  if (quick->contentItem()) collectPopups(quick->contentItem(), popups);
  QList<QObject *> open;
  for (QObject *p : popups)
    if (p->property("modal").toBool() && p->property("opened").toBool()) open << p;
  // Ascending order puts the topmost popup last, where closeTopSheet takes it. Popups that compare
  // equal keep the order in which they were found.
  std::stable_sort(open.begin(), open.end(), [](QObject *a, QObject *b) { return stacking(a) < stacking(b); });
  return open;
}

bool KeyboardShortcuts::sheetIsOpen() const {
  if (state_.showPalette() || state_.showAsk() || state_.showSummary() || state_.showAddAccount() ||
      state_.showOnboarding())
    return true;
  return !openModalPopups(QGuiApplication::focusWindow()).isEmpty();
}

void KeyboardShortcuts::closeTopSheet() {
  // Popups on screen come before the state flags, because a dialog can lie above the sheet that a
  // flag asked for.
  const QList<QObject *> open = openModalPopups(QGuiApplication::focusWindow());
  if (!open.isEmpty()) {
    // A popup that does not close on Escape stays (the key still goes no
    // further). A sheet's own close handler resets the state that showed it.
    constexpr int kCloseOnEscape = 0x10;  // Popup.CloseOnEscape
    QObject *top = open.last();
    const QVariant policy = top->property("closePolicy");
    // The policy is a set of bits: 0x11 contains 0x10 and closes, 0 does not. An object without
    // the property is closed as well. close is invoked by name because the popup's type is not
    // linked here.
    if (!policy.isValid() || (policy.toInt() & kCloseOnEscape)) QMetaObject::invokeMethod(top, "close");
    return;
  }
  // Asked for but not on screen yet: the latest kind of sheet goes first.
  if (state_.showOnboarding()) state_.setShowOnboarding(false);
  else if (state_.showAddAccount()) state_.setShowAddAccount(false);
  else if (state_.showSummary()) state_.setShowSummary(false);
  else if (state_.showAsk()) state_.setShowAsk(false);
  else if (state_.showPalette()) state_.setShowPalette(false);
}

// Preferences and state are kept by reference and must outlive this object. The engine is not
// owned and may be null.
KeyboardShortcuts::KeyboardShortcuts(Prefs &prefs, AppState &state, MailActions *engine, QObject *parent)
    : QObject(parent), prefs_(prefs), state_(state), engine_(engine) {}

void KeyboardShortcuts::install() {
  // Without an application object nothing is marked as installed, so a later call can still
  // succeed. Once installed, further calls do nothing.
  if (installed_ || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installEventFilter(this);
  installed_ = true;
}

bool KeyboardShortcuts::eventFilter(QObject *watched, QEvent *event) {
  // A key press reaches the window first and is then passed on to the item
  // with focus; it is looked at once, at the window.
  if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
  return monitorKeyDown(static_cast<QKeyEvent *>(event)) == nullptr;
}

// Hands back the same pointer or null; ownership of the event does not change.
QKeyEvent *KeyboardShortcuts::monitorKeyDown(QKeyEvent *event) {
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
  return handle(event) ? nullptr : event;
}

bool KeyboardShortcuts::handle(const QKeyEvent *event) {
  if (!isMainWindow(QGuiApplication::focusWindow())) return false;

  // Ctrl is the command modifier (Ctrl-Z undo, Ctrl-Shift-Z redo, Ctrl-P
  // print); any other combination with Ctrl, Alt or Meta belongs to the window.
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Shift is not in this mask because its effect is already in the key's text.
  if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    const bool commandOnly = (mods & Qt::ControlModifier) && !(mods & (Qt::AltModifier | Qt::MetaModifier));
    // A menu command: it works while typing too, and behind no sheet.
    if (commandOnly && !(mods & Qt::ShiftModifier) && event->key() == Qt::Key_P && print_ && !sheetIsOpen()) {
      print_();
      return true;
    }
    // While text is edited the key falls through to the return below, so the text field keeps its
    // own undo.
    if (commandOnly && event->key() == Qt::Key_Z && !isTyping()) {
      if (engine_) {
        if (mods & Qt::ShiftModifier) engine_->redo();
        else engine_->undo();
      }
      // The key counts as used even without an engine.
      return true;
    }
    return false;
  }
  // Comes before the sheet check, so a text field inside a sheet receives its keys, Escape
  // included.
  if (isTyping()) return false;
  // A sheet or modal popup covers the list: no single key may act on what
  // lies hidden behind it, and Escape closes the topmost one.
  if (sheetIsOpen()) {
    // Other keys are passed on, not swallowed, so the sheet's own controls can react to them.
    if (keyText(event) != QLatin1String("Escape")) return false;
    closeTopSheet();
    return true;
  }
  // An open picker keeps its keys.
  if (state_.snoozeTarget() || state_.moveTarget() || state_.labelTarget()) return false;

  const QString text = keyText(event);
  // The fixed keys are settled before the bindings are consulted, so they work with any preset.
  if (text == QLatin1String("Down")) {
    state_.moveSelection(+1);
    return true;
  }
  if (text == QLatin1String("Up")) {
    state_.moveSelection(-1);
    return true;
  }
  if (text == QLatin1String("Delete")) {
    run(Action::trash);
    return true;
  }
  if (text == QLatin1String("Escape")) {
    if (state_.selection().isEmpty()) return false; // lets the window close a sheet
    state_.setSelection({});
    return true;
  }
  const auto action = actionForKey(text, prefs_);
  if (!action) return false;
  run(*action);
  return true;
}

void KeyboardShortcuts::run(Action action) {
  // Taken into a local list before any case runs, because selectNext changes the selection and the
  // engine must still get the messages it covered.
  const QList<MailMessage> targets = state_.targetMessages();
  switch (action) {
  case Action::next: state_.moveSelection(+1); break;
  case Action::previous: state_.moveSelection(-1); break;
  case Action::open:
    // With a conversation already selected there is nothing to do; otherwise the first step is to
    // select one.
    if (state_.selection().isEmpty()) state_.moveSelection(+1);
    break;
  case Action::back: state_.setSelection({}); break;
  case Action::archive:
    if (!targets.isEmpty()) {
      // The selection moves on before the engine acts, since archiving is applied locally at once
      // and the messages then no longer mark a place in the list. Trash and spam keep the same
      // order.
      state_.selectNext(targets);
      if (engine_) engine_->archive(targets);
    }
    break;
  case Action::trash:
    if (!targets.isEmpty()) {
      state_.selectNext(targets);
      if (engine_) engine_->trash(targets);
    }
    break;
  case Action::reply: state_.requestReply(AppState::ReplyKind::reply); break;
  case Action::replyAll: state_.requestReply(AppState::ReplyKind::replyAll); break;
  case Action::forward: state_.requestReply(AppState::ReplyKind::forward); break;
  case Action::compose: state_.compose(); break;
  case Action::star:
    if (engine_) engine_->toggleFlagged(targets);
    break;
  case Action::toggleRead:
    if (engine_) engine_->toggleRead(targets);
    break;
  case Action::markRead:
    // The last argument also queues the flag for the server, so the change is not just local.
    if (engine_) engine_->setSeen(targets, true, true);
    break;
  case Action::markUnread:
    if (engine_) engine_->setSeen(targets, false, true);
    break;
  case Action::snooze:
    // Only sets the target; moving happens elsewhere. While a target is set, handle leaves single
    // keys to the picker, so an empty list must not be set here.
    if (!targets.isEmpty()) state_.setSnoozeTarget(targets);
    break;
  case Action::move:
    if (!targets.isEmpty()) state_.setMoveTarget(targets);
    break;
  case Action::label:
    if (!targets.isEmpty()) state_.setLabelTarget(targets);
    break;
  case Action::spam:
    if (!targets.isEmpty()) {
      state_.selectNext(targets);
      if (engine_) engine_->move(targets, FolderRole::spam, QStringLiteral("Marked as spam"), QStringLiteral("xmark.octagon"));
    }
    break;
  case Action::search:
  case Action::palette: state_.setShowPalette(true); break;
  case Action::undo:
    if (engine_) engine_->undo();
    break;
  case Action::selectToggle:
    // Re-inserts the first selected visible row: the selection stays as it
    // is, and its observers are told again.
    for (const MailMessage &m : state_.visibleRows())
      if (state_.selection().contains(m.id)) {
        emit state_.selectionChanged();
        break;
      }
    break;
  case Action::ask: state_.openAsk(); break;
  case Action::important: state_.setMailbox(Mailbox::important()); break;
  case Action::other: state_.setMailbox(Mailbox::other()); break;
  }
}

} // namespace quirn
