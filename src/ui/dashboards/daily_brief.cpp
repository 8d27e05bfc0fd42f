/*
 * Turns stored invitation mails into a short list of meetings around a given moment. One function
 * reads the newest candidates from the store, the next parses them, keeps those whose start falls
 * in the window and drops repeats by event uid, and the last orders the result by start. Nothing
 * is kept between calls.
 */
#include "ui/dashboards/daily_brief.h"

#include "store/mail_store.h"
#include "store/mailbox_queries.h"

#include <QSet>

#include <algorithm>

namespace quirn::DailyBrief {

QList<Meeting> upcomingMeetings(MailStore &store, const QDateTime &now) {
  const double cutoff = double(now.toSecsSinceEpoch() - 1'814'400);
  const SQLFilter f = MailboxQueries::recentInvitesFilter(cutoff);
  return meetingsOf(store.messages(f.sql, f.values, kMeetingQueryLimit), now);
}

QList<Meeting> meetingsOf(const QList<MailMessage> &newestFirst, const QDateTime &now) {
  const QDateTime from = now.addSecs(-3600);
  // The window is open at both ends: at 10:00 on Monday it runs from 09:00 that day to local
  // midnight at the start of Wednesday, and a start exactly on either is left out.
  const QDateTime until = now.toLocalTime().date().addDays(2).startOfDay();
  QSet<QString> seen;
  QList<Meeting> out;
  for (const MailMessage &m : newestFirst) {
    if (!m.calendarInvite) continue;
    const std::optional<Invitation> event = Invitation::parse(*m.calendarInvite);
    if (!event || !event->start) continue;
    // Only a kept message marks its event seen: an update that moves the
    // meeting away leaves the older message's time listed.
    if (*event->start <= from || *event->start >= until || seen.contains(event->uid)) continue;
    seen.insert(event->uid);
    out << Meeting{*event, m};
  }
  sortMeetings(out);
  return out;
}

void sortMeetings(QList<Meeting> &meetings) {
  std::stable_sort(meetings.begin(), meetings.end(), [](const Meeting &a, const Meeting &b) {
    // Tests presence before dereferencing and ranks two missing starts as equal, which keeps the
    // strict ordering the sort requires.
    if (!a.event.start || !b.event.start) return a.event.start.has_value() && !b.event.start.has_value();
    return *a.event.start < *b.event.start;
  });
}

}  // namespace quirn::DailyBrief
