#pragma once
// The calendar's decisions apart from any view: the month grid's cells and
// titles, which invitations the day list keeps from the selected day on, how
// it groups them, and each row's times and state.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <optional>

namespace quirn::CalendarLogic {

using Item = QPair<Invitation, MailMessage>;

// The 1st of the day's month.
QDate monthOf(const QDate &day);
// "December 2026" / "Dezember 2026": the wide month and the year as the
// current locale orders them.
QString monthTitle(const QDate &month);
// The narrow stand-alone weekday names, `first` first.
QStringList weekdaySymbols(const QLocale &locale, Qt::DayOfWeek first);
// Blanks (nullopt) up to the month's 1st under its weekday column, then every
// day of the month; nothing after the last day.
QList<std::optional<QDate>> cells(const QDate &month, Qt::DayOfWeek first);
// The local day of every item's start.
QSet<QDate> busyDays(const QList<Item> &items);

// The items whose end (else start) is at or after the start of `day`, in
// their order.
QList<Item> fromDay(const QList<Item> &items, const QDate &day);
struct DayItems {
  QDate day;
  QList<int> rows;  // positions in the list handed in
};
// Runs of items by the local day of their start (today for none).
QList<DayItems> groupByDay(const QList<Item> &items, const QDateTime &now);
// "Today", "Tomorrow", else the wide weekday, day and wide month.
QString dayTitle(const QDate &day, const QDate &today);

struct RowState {
  bool live = false;
  bool ended = false;
  QString startText;  // short time; empty for all-day events
  QString endText;
};
RowState rowState(const Invitation &event, const QDateTime &now, const QLocale &locale = QLocale());
// The organizer's name, else their address; then " · " and a location that
// is not itself a link.
QString subline(const Invitation &event);

}  // namespace quirn::CalendarLogic
