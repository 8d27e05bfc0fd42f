/*
 * Keeps rows_, a copy of the selected messages that the count text and cards are computed from,
 * and passes button clicks on to the engine or the app state. follow() refreshes the copy on
 * either of two app state signals, and rowsChanged has the bound properties read again. snooze()
 * and move() change no message here; they set a target that opens the matching picker.
 */
#include "ui/list/multi_select_model.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"

namespace quirn {

MultiSelectModel::MultiSelectModel(QObject *parent) : QObject(parent) {}

void MultiSelectModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  // as_const keeps the loop from detaching the list.
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  // Assigned even when empty: follow() ignores an empty selection and would leave the previous
  // window's rows in place.
  rows_ = state_ ? state_->app().selectedMessages() : QList<MailMessage>();
  if (state_) {
    watch_ << connect(&state_->app(), &AppState::selectionChanged, this, &MultiSelectModel::follow)
           << connect(&state_->app(), &AppState::visibleRowsChanged, this, &MultiSelectModel::follow);
  }
  emit rowsChanged();
}

void MultiSelectModel::follow() {
  // The panel is drawn anew with each selection; once none of the selected
  // messages is among the rows it keeps the ones it showed, which Mark Read
  // and Mark Unread still act on.
  const QList<MailMessage> now = state_->app().selectedMessages();
  // Two signals lead here, so an unchanged list returns before the panel is redrawn.
  if (now.isEmpty() || now == rows_) return;
  rows_ = now;
  emit rowsChanged();
}

QString MultiSelectModel::countText() const { return ListLogic::selectionCountText(rows_.size()); }

QVariantList MultiSelectModel::cards() const {
  QVariantList out;
  for (const ListLogic::FanCard &c : ListLogic::fanCards(rows_.size()))
    out << QVariantMap{{QStringLiteral("rotation"), c.rotation}, {QStringLiteral("lift"), c.lift}};
  return out;
}

void MultiSelectModel::archive() {
  if (!state_) return;
  const QList<MailMessage> targets = state_->app().targetMessages();
  if (targets.isEmpty()) return;
  // targets was read beforehand, so archive() gets the messages selected at the click and not the
  // one selected next.
  state_->app().selectNext(targets);
  state_->engine().archive(targets);
}

void MultiSelectModel::trash() {
  if (!state_) return;
  const QList<MailMessage> targets = state_->app().targetMessages();
  if (targets.isEmpty()) return;
  state_->app().selectNext(targets);
  state_->engine().trash(targets);
}

void MultiSelectModel::markRead() {
  if (state_) state_->engine().setSeen(rows_, true, true);
}

void MultiSelectModel::markUnread() {
  if (state_) state_->engine().setSeen(rows_, false, true);
}

void MultiSelectModel::snooze() {
  if (!state_) return;
  const QList<MailMessage> targets = state_->app().targetMessages();
  if (!targets.isEmpty()) state_->app().setSnoozeTarget(targets);
}

void MultiSelectModel::move() {
  if (!state_) return;
  const QList<MailMessage> targets = state_->app().targetMessages();
  // MovePickerModel::shown() tests only that a target is set, not that it holds messages, so an
  // empty list is stopped here. The selection moves on later, in the picker's choose().
  if (!targets.isEmpty()) state_->app().setMoveTarget(targets);
}

}  // namespace quirn
