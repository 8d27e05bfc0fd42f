#pragma once
// Dates and times in the styles of the user's locale, through ICU, for the
// texts that quote a message's date (reply attribution, forwarded header,
// thread view). One helper, so every view writes a date the same way.

#include <QDateTime>
#include <QString>

namespace quirn {

enum class DateStyle {
  none,         // the part is left out
  shortened,    // ICU SHORT: "3/14/24", "2:05 PM"
  abbreviated,  // ICU MEDIUM: "Mar 14, 2024", "2:05:09 PM"
  long_,        // ICU LONG: "March 14, 2024"
  complete,     // ICU FULL: "Thursday, March 14, 2024"
};

// The moment in the system's time zone, date and time each in its style and
// joined the locale's way. Qt's locale decides the language ("C" is ICU's
// POSIX English). Empty when both styles are none; never fails otherwise
// (falls back to Qt's own formats when ICU refuses).
QString formatDateTime(const QDateTime &when, DateStyle date, DateStyle time);

}  // namespace quirn
