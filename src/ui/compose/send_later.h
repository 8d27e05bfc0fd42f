#pragma once
// The times of the send-later menu and the reminder checkbox's text. Days
// are calendar days in the system's time zone, so a change to or from
// summer time moves no hour.

#include <QDateTime>
#include <QString>

namespace quirn {

// The given hour (minute and second 0) `daysAhead` calendar days after `now`;
// a day later when that is not after `now`. An hour the clock skips (spring
// forward) is the first moment after the gap.
QDateTime sendLaterDate(int hour, int daysAhead, const QDateTime &now = QDateTime::currentDateTime());

// The next Monday at 08:00 after `now` (the same day before 08:00 on a Monday).
QDateTime nextMondayMorning(const QDateTime &now = QDateTime::currentDateTime());

// "Remind me if no reply in N days" (no singular form).
QString reminderLabel(qint64 reminderDays);

}  // namespace quirn
