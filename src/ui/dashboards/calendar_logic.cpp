/*
 * Pure functions over dates and invitations, with the current moment, day or locale handed in
 * where a result depends on it. The grid side turns a month into blanks and dates and marks busy
 * days. The list side runs in a fixed order: fromDay() filters, groupByDay() splits the result
 * into runs that refer to it by position, and rowState() and subline() word a single row.
 */
#include "ui/dashboards/calendar_logic.h"

#include "ui/list/list_logic.h"
#include "ui/theme/view_helpers.h"

namespace quirn::CalendarLogic {

QDate monthOf(const QDate &day) { return QDate(day.year(), day.month(), 1); }

QString monthTitle(const QDate &month) {
  return dayWithSkeleton(month, QStringLiteral("yMMMM"), QStringLiteral("MMMM yyyy"));
}

QStringList weekdaySymbols(const QLocale &locale, Qt::DayOfWeek first) {
  QStringList out;
  // Qt numbers days 1 (Monday) to 7 (Sunday), so the sum is wrapped from zero and shifted back.
  // Starting on Sunday: i = 0 gives 6 % 7 + 1 = 7, i = 1 gives 7 % 7 + 1 = 1, Monday.
  for (int i = 0; i < 7; ++i) out << locale.standaloneDayName((int(first) - 1 + i) % 7 + 1, QLocale::NarrowFormat);
  return out;
}

QList<std::optional<QDate>> cells(const QDate &month, Qt::DayOfWeek first) {
  QList<std::optional<QDate>> out;
  if (!month.isValid()) return out;
  const QDate start = monthOf(month);
  // Adding 7 keeps the remainder from going negative. A 1st on Wednesday (3) in a week starting on
  // Sunday (7) gives (3 - 7 + 7) % 7 = 3 blanks.
  const int blanks = (start.dayOfWeek() - int(first) + 7) % 7;
  for (int i = 0; i < blanks; ++i) out << std::nullopt;
  for (int d = 0; d < start.daysInMonth(); ++d) out << start.addDays(d);
  return out;
}

// Only the start day is marked, even for an event lasting several days; an item without a start
// marks none.
QSet<QDate> busyDays(const QList<Item> &items) {
  QSet<QDate> out;
  for (const Item &item : items)
    if (item.first.start) out.insert(item.first.start->toLocalTime().date());
  return out;
}

QList<Item> fromDay(const QList<Item> &items, const QDate &day) {
  const QDateTime from = day.startOfDay();
  QList<Item> out;
  for (const Item &item : items) {
    // An item with neither end nor start is dropped. One running from 23:00 the day before to
    // 01:00 is kept, because its end counts.
    const std::optional<QDateTime> last = item.first.end ? item.first.end : item.first.start;
    if (last && *last >= from) out << item;
  }
  return out;
}

QList<DayItems> groupByDay(const QList<Item> &items, const QDateTime &now) {
  QList<DayItems> out;
  for (int i = 0; i < items.size(); ++i) {
    const QDate key = items[i].first.start.value_or(now).toLocalTime().date();
    // Only the last group is compared, so items should come ordered by start: days 3, 3, 5, 3
    // would make three groups, with day 3 twice.
    if (out.isEmpty() || out.last().day != key) out << DayItems{key, {}};
    out.last().rows << i;
  }
  return out;
}

QString dayTitle(const QDate &day, const QDate &today) {
  if (day == today) return QStringLiteral("Today");
  if (day == today.addDays(1)) return QStringLiteral("Tomorrow");
  return dayWithSkeleton(day, QStringLiteral("EEEEMMMMd"), QStringLiteral("dddd, MMMM d"));
}

RowState rowState(const Invitation &event, const QDateTime &now, const QLocale &locale) {
  // Liveness and the made-up end are the meeting cards' own rules.
  const ListLogic::MeetingTimes times = ListLogic::meetingTimes(event, now, locale);
  RowState out;
  out.live = times.live;
  out.ended = times.ended;
  // All-day events return here with an empty endText, but with live and ended already set.
  if (event.allDay) {
    out.startText = QStringLiteral("All day");
    return out;
  }
  const QDateTime start = event.start.value_or(now);
  // An event without an end is shown as 30 minutes long: 14:00 gives 14:30.
  const QDateTime end = event.end.value_or(start.addSecs(1800));
  out.startText = locale.toString(start.toLocalTime().time(), QLocale::ShortFormat);
  out.endText = locale.toString(end.toLocalTime().time(), QLocale::ShortFormat);
  return out;
}

QString subline(const Invitation &event) {
  QStringList parts;
  if (event.organizer)
    parts << (event.organizer->name && !event.organizer->name->isEmpty() ? *event.organizer->name
                                                                         : event.organizer->email);
  const QString location = event.location.value_or(QString());
  // The dot is a part of its own, so joining with spaces gives "Ada · Room 4".
  if (!location.isEmpty() && !location.startsWith(QLatin1String("http"))) parts << QStringLiteral("\u00B7") << location;
  return parts.join(QLatin1Char(' '));
}

}  // namespace quirn::CalendarLogic
