/*
 * Works out when a delayed message goes out, in the system's local time, and words the reminder
 * text. Both date functions take a candidate from localAt and test it strictly against the moment
 * passed in, so a time equal to now counts as past.
 */
#include "ui/compose/send_later.h"

#include <QTimeZone>

namespace quirn {

namespace {

// The local time on that day, or the first moment after the gap when the
// clock skips that hour.
QDateTime localAt(const QDate &day, int hour) {
  QDateTime at(day, QTime(hour, 0), Qt::LocalTime);
  if (at.isValid() && at.time() == QTime(hour, 0)) return at;
  const QDateTime before(day, QTime(hour, 0).addSecs(-3 * 3600), Qt::LocalTime);
  const QTimeZone::OffsetData next = QTimeZone::systemTimeZone().nextTransition(before.toUTC());
  return next.atUtc.isValid() ? next.atUtc.toLocalTime() : at;
}

}  // namespace

QDateTime sendLaterDate(int hour, int daysAhead, const QDateTime &now) {
  const QDateTime local = now.toLocalTime();
  const QDate day = local.date().addDays(daysAhead);
  const QDateTime candidate = localAt(day, hour);
  // With hour 8 and 0 days ahead, 07:00 gives today at 08:00, while 08:00 sharp gives tomorrow.
  if (candidate > now) return candidate;
  return localAt(day.addDays(1), hour);
}

QDateTime nextMondayMorning(const QDateTime &now) {
  const QDate today = now.toLocalTime().date();
  // Day 7 is included because today may be a Monday whose 08:00 has passed.
  for (int ahead = 0; ahead <= 7; ++ahead) {
    const QDate day = today.addDays(ahead);
    if (day.dayOfWeek() != Qt::Monday) continue;
    const QDateTime at = localAt(day, 8);
    if (at > now) return at;
  }
  return now.addSecs(86400);
}

QString reminderLabel(qint64 reminderDays) {
  return QStringLiteral("Remind me if no reply in %1 days").arg(reminderDays);
}

}  // namespace quirn
