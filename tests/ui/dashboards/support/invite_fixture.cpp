/*
 * Builds the iCalendar text of a REQUEST with a single event, placing the caller's lines after the
 * fixed event fields and ending each line in CRLF.
 */
#include "support/invite_fixture.h"

#include <QStringList>

namespace quirn::test {

QString inviteText(const QStringList &eventLines) {
  QStringList lines = {"BEGIN:VCALENDAR", "PRODID:-//Example//EN", "VERSION:2.0", "METHOD:REQUEST", "BEGIN:VEVENT",
                       "UID:ev-1@example.org", "SEQUENCE:2", "DTSTART:20260310T140000Z", "DTEND:20260310T150000Z"};
  lines += eventLines;
  lines << "END:VEVENT" << "END:VCALENDAR";
  // join() puts breaks between the lines only, so the last line gets its own.
  return lines.join("\r\n") + "\r\n";
}

}  // namespace quirn::test
