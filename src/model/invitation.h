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
  // the TZID zone (IANA or Windows name; the current zone when unknown or
  // absent) with a time, the local start of the day for a bare date.
  static std::optional<QDateTime> parseDate(const QString &value, const QString &params);

  // The end, or one made up for an event without DTEND: the end of the
  // start's local day for an all-day event, half an hour after the start
  // otherwise. Invalid without a start.
  QDateTime endOrAssumed() const;

  // "ACCEPTED", "TENTATIVE", "DECLINED" as the user reads them; nothing for
  // any other word (exact compare).
  static std::optional<QString> answerLabel(const std::optional<QString> &answer);
  // `now` as yyyyMMdd'T'HHmmss'Z' in UTC.
  static QString utcStamp(const QDateTime &now);
  // The METHOD:REPLY calendar answering this invitation, CR LF lines. Text
  // from the invitation and the attendee cannot add a line: line breaks in
  // the summary are written as the two characters \n (backslashes doubled
  // first), and any other control character is dropped.
  QString replyCalendar(const QString &answer, const std::optional<QString> &attendeeName,
                        const QString &attendeeAddress, const QDateTime &now) const;

  bool operator==(const Invitation &) const = default;
};

}  // namespace quirn
