/*
 * Exposes two optional values of the app state as booleans, with both change signals feeding the
 * one changed signal, so a change of either has both read again.
 */
#include "ui/list/picker_targets.h"

#include "settings/app_state.h"
#include "ui/list/main_window_state.h"

namespace quirn {

PickerTargets::PickerTargets(QObject *parent) : QObject(parent) {}

void PickerTargets::setMainState(MainWindowState *state) {
  if (state == state_) return;
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    AppState &app = state_->app();
    watch_ << connect(&app, &AppState::labelTargetChanged, this, &PickerTargets::changed)
           << connect(&app, &AppState::ruleDraftChanged, this, &PickerTargets::changed);
  }
  emit changed();
}

bool PickerTargets::label() const { return state_ && state_->app().labelTarget().has_value(); }
bool PickerTargets::rule() const { return state_ && state_->app().ruleDraft().has_value(); }

void PickerTargets::clearLabel() {
  // label() is also false for a null state_, so it guards the dereference as well as a needless
  // second clearing.
  if (label()) state_->app().setLabelTarget(std::nullopt);
}
void PickerTargets::clearRule() {
  if (rule()) state_->app().setRuleDraft(std::nullopt);
}

}  // namespace quirn
