#pragma once
// The meetings coming up soon, from invitations in the stored mail: what the
// brief lists and counts as meetings soon on every draw. The once-a-day
// notice is DailyBriefNotice.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QDateTime>
#include <QList>

namespace quirn {

class MailStore;

namespace DailyBrief {

inline constexpr int kMeetingQueryLimit = 80;

// A meeting and the newest stored message that carries it.
struct Meeting {
  Invitation event;
  MailMessage message;
};

// Meetings of the invitations received in the last 21 days (any folder or
// account, the 80 newest) that start after an hour ago and before the day
// after tomorrow; one per event, from its newest message inside that
// window; earliest first.
QList<Meeting> upcomingMeetings(MailStore &store, const QDateTime &now);
// The same over messages already read, newest first.
QList<Meeting> meetingsOf(const QList<MailMessage> &newestFirst, const QDateTime &now);
// Earliest start first, a meeting without a start last; equal starts keep
// their order.
void sortMeetings(QList<Meeting> &meetings);

}  // namespace DailyBrief
}  // namespace quirn
