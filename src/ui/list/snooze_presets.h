#pragma once
// The preset moments of the snooze picker, worked out from the present moment
// in a time zone. A wall-clock hour that a change of the clocks skips becomes
// the first moment after the jump; one that comes twice is its first time.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quirn {

struct SnoozePreset {
  QString title;
  QString symbol;
  QDateTime moment;
};

namespace SnoozePresets {

// Later today, This evening (before 17:00 only), Tomorrow, This weekend, Next
// week and In a month, in that order; a moment that cannot be found is left
// out.
QList<SnoozePreset> compute(const QDateTime &now, const QTimeZone &zone);
// `day` at `hour`:00 on the wall clock of `zone`, by the rule above.
std::optional<QDateTime> atHour(const QDate &day, int hour, const QTimeZone &zone);
// The first moment after `now` that is `weekday` (1 Monday … 7 Sunday) at
// `hour`:00.
std::optional<QDateTime> nextWeekdayAt(const QDateTime &now, int weekday, int hour, const QTimeZone &zone);
// The moment the picker's own line starts at: the same time tomorrow.
QDateTime customStart(const QDateTime &now, const QTimeZone &zone);

}  // namespace SnoozePresets
}  // namespace quirn
