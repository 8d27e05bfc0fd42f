/*
 * A snooze target in the app state makes shown() true, prepare() computes the moments on offer,
 * and chooseDigit() or chooseCustom() hands one to choose(), which applies it and clears the
 * target. Presets stay as prepare() computed them, while the custom moment is held against the
 * clock again when set and when chosen. The present is read through now_, which setClock() can
 * replace.
 */
#include "ui/list/snooze_picker_model.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/list/main_window_state.h"

#include <QLocale>
#include <QRegularExpression>

namespace quirn {

SnoozePickerModel::SnoozePickerModel(QObject *parent)
    : QObject(parent), now_([] { return QDateTime::currentDateTime(); }) {
  // Gives the custom getters a valid moment before prepare() first runs.
  custom_ = SnoozePresets::customStart(now_(), QTimeZone::systemTimeZone());
}

void SnoozePickerModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  disconnect(watch_);
  state_ = state;
  if (state_) watch_ = connect(&state_->app(), &AppState::snoozeTargetChanged, this, &SnoozePickerModel::shownChanged);
  emit shownChanged();
}

bool SnoozePickerModel::shown() const { return state_ && state_->app().snoozeTarget().has_value(); }

QVariantList SnoozePickerModel::presets() const {
  // Weekday, hour and minute in the user's locale ("Sat 9:00 AM").
  const QLocale locale;
  QString time = locale.timeFormat(QLocale::ShortFormat);
  // Drops seconds where the locale's short format has them: "HH:mm:ss" becomes "HH:mm".
  time.remove(QRegularExpression(QStringLiteral("[:.]ss")));
  const QString format = QStringLiteral("ddd ") + time;
  QVariantList out;
  for (int i = 0; i < presets_.size(); ++i) {
    const SnoozePreset &p = presets_[i];
    out << QVariantMap{{QStringLiteral("title"), p.title},
                       {QStringLiteral("symbol"), p.symbol},
                       {QStringLiteral("when"), locale.toString(p.moment.toLocalTime(), format)},
                       {QStringLiteral("digit"), i + 1}};
  }
  return out;
}

void SnoozePickerModel::prepare() {
  const QDateTime now = now_();
  const QTimeZone zone = QTimeZone::systemTimeZone();
  presets_ = SnoozePresets::compute(now, zone);
  custom_ = SnoozePresets::customStart(now, zone);
  emit presetsChanged();
  emit customChanged();
}

bool SnoozePickerModel::chooseDigit(int digit) {
  // Digits match the "digit" values of presets(): 1 is presets_[0], and with five presets 0 and 6
  // are refused.
  if (digit < 1 || digit > presets_.size()) return false;
  choose(presets_[digit - 1].moment);
  return true;
}

void SnoozePickerModel::setCustom(const QDate &date, int hour, int minute) {
  QDateTime at(date, QTime(hour, minute));
  const QDateTime now = now_();
  // Choosing 9:00 today when it is already 15:00 gives the present moment, as does an invalid
  // date.
  if (!at.isValid() || at < now) at = now;
  if (at == custom_) return;
  custom_ = at;
  emit customChanged();
}

void SnoozePickerModel::setCustomTime(int hour, int minute) { setCustom(custom_.date(), hour, minute); }

void SnoozePickerModel::setCustomDay(const QDateTime &day) {
  const QDateTime utc = day.toUTC();
  // Midnight UTC on 5 May means the 5th even at UTC-5, where the local date is still the 4th.
  // Local midnight at UTC+2 is 22:00 UTC on the 4th, so there the local date is used.
  const QDate date = utc.time() == QTime(0, 0) ? utc.date() : day.toLocalTime().date();
  setCustom(date, custom_.time().hour(), custom_.time().minute());
}

// The custom moment may have passed while the picker stood open.
void SnoozePickerModel::chooseCustom() { choose(std::max(custom_, now_())); }

void SnoozePickerModel::choose(const QDateTime &moment) {
  if (!state_) return;
  const std::optional<QList<MailMessage>> targets = state_->app().snoozeTarget();
  if (!targets) return;
  state_->app().selectNext(*targets);
  state_->engine().snooze(*targets, moment);
  // With the target gone, a second choice returns early above.
  state_->app().setSnoozeTarget(std::nullopt);
}

void SnoozePickerModel::closed() {
  if (state_ && state_->app().snoozeTarget()) state_->app().setSnoozeTarget(std::nullopt);
}

}  // namespace quirn
