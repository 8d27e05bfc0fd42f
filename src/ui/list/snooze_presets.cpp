/*
 * Turns wall-clock hours in a zone into instants, also on days when the clocks change. compute()
 * builds the list from today's date in that zone and gets its fixed hours from atHour(), directly
 * or through nextWeekdayAt(). An empty optional means no moment was found, and compute() drops
 * that entry.
 */
#include "ui/list/snooze_presets.h"

namespace quirn::SnoozePresets {

std::optional<QDateTime> atHour(const QDate &day, int hour, const QTimeZone &zone) {
  if (!day.isValid() || !zone.isValid()) return std::nullopt;
  // The wall time read as if it were UTC, then each offset the zone has
  // around that day tried in turn.
  const qint64 wall = QDateTime(day, QTime(hour, 0), QTimeZone::utc()).toSecsSinceEpoch();
  const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall - 86400, QTimeZone::utc()));
  const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(wall + 86400, QTimeZone::utc()));
  std::optional<qint64> best;
  for (int offset : {before, after}) {
    const qint64 t = wall - offset;
    // An offset counts only if the zone has it at the resulting instant. When clocks go back from
    // +2 to +1 at 01:00 UTC, 02:00 fits both 00:00 and 01:00 UTC, and the earlier is kept.
    if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc())) == offset && (!best || t < *best))
      best = t;
  }
  if (!best) {
    // Skipped: the clocks jumped over it, between these two instants.
    const qint64 from = wall - std::max(before, after) - 1;
    // For 02:00 skipped by a jump from +1 to +2, the search starts at 23:59:59 UTC and accepts a
    // transition up to 01:00 UTC, which reads 03:00 locally. nextTransition() looks strictly after
    // its argument, hence the second taken off.
    const QTimeZone::OffsetData jump = zone.nextTransition(QDateTime::fromSecsSinceEpoch(from, QTimeZone::utc()));
    if (!jump.atUtc.isValid() || jump.atUtc.toSecsSinceEpoch() > wall - std::min(before, after)) return std::nullopt;
    best = jump.atUtc.toSecsSinceEpoch();
  }
  return QDateTime::fromSecsSinceEpoch(*best, zone);
}

std::optional<QDateTime> nextWeekdayAt(const QDateTime &now, int weekday, int hour, const QTimeZone &zone) {
  const QDate today = now.toTimeZone(zone).date();
  // Day 0 may have the right weekday but a past hour: on Saturday at 10:00, asking for Saturday
  // 9:00 fails for n = 0 and succeeds for n = 7.
  for (int n = 0; n <= 8; ++n) {
    const QDate day = today.addDays(n);
    if (day.dayOfWeek() != weekday) continue;
    const auto at = atHour(day, hour, zone);
    if (at && *at > now) return at;
  }
  return std::nullopt;
}

QDateTime customStart(const QDateTime &now, const QTimeZone &zone) {
  const QDateTime local = now.toTimeZone(zone);
  return QDateTime(local.date().addDays(1), local.time(), zone);
}

QList<SnoozePreset> compute(const QDateTime &now, const QTimeZone &zone) {
  const QDateTime local = now.toTimeZone(zone);
  const QDate today = local.date();
  QList<SnoozePreset> out;
  const auto add = [&out](const char *title, const char *symbol, const std::optional<QDateTime> &at) {
    if (at && at->isValid()) out << SnoozePreset{QString::fromLatin1(title), QString::fromLatin1(symbol), *at};
  };
  // Three elapsed hours, so a clock change in between shifts the wall time shown.
  add("Later today", "sun.haze", now.addSecs(10800).toTimeZone(zone));
  if (local.time().hour() <= 16) add("This evening", "moon", atHour(today, 18, zone));
  add("Tomorrow", "sunrise", atHour(today.addDays(1), 8, zone));
  add("This weekend", "cup.and.saucer", nextWeekdayAt(now, 6, 9, zone));
  add("Next week", "briefcase", nextWeekdayAt(now, 1, 8, zone));
  // Thirty days, not a calendar month: 31 January leads to 2 March, or 1 March in a leap year.
  add("In a month", "calendar", atHour(today.addDays(30), 8, zone));
  return out;
}

}  // namespace quirn::SnoozePresets
