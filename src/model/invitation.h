#pragma once
// A calendar invitation as read from a message's text/calendar part. Only the
// first event's few properties the mail views need are read; recurrences,
// durations, attendees and time-zone blocks are not interpreted.

#include "model/mail_records.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quirn {

struct Invitation {
  QString method;  // trimmed, upper-cased; empty without a METHOD line
  QString uid;
  QString summary;
  std::optional<QDateTime> start;
  std::optional<QDateTime> end;
  bool allDay = false;
  std::optional<QString> location;
  std::optional<Address> organizer;
  QString sequence;  // as written; "0" when absent
  QString raw;       // the calendar text as handed in

  // Nothing when the text holds no event with a UID. Never throws; a linear
  // pass over the text.
  static std::optional<Invitation> parse(const QString &text);
  // A DTSTART/DTEND value with its parameter text: UTC with a trailing "Z",
  // the TZID zone (the current zone when unknown or absent) with a time,
  // local midnight for a bare date.
  static std::optional<QDateTime> parseDate(const QString &value, const QString &params);

  bool operator==(const Invitation &) const = default;
};

}  // namespace quirn
