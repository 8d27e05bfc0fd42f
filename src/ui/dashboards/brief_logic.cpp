/*
 * Turns mail records and counts into the texts and message lists of a daily brief. Nearly
 * everything here works on its arguments alone, with the current time or day passed in where it
 * matters; recentReceipts is the one that reads the store, and it passes its rows through
 * receiptsOf. The functions keep no state and need no order of calls.
 */
#include "ui/dashboards/brief_logic.h"

#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "store/mailbox_queries.h"
#include "ui/theme/view_helpers.h"

#include <QSet>

#include <algorithm>

namespace quirn::BriefLogic {

QString greeting(int hour, const QString &firstName) {
  // Noon is already afternoon and 17 already evening, while the hours after midnight count as
  // morning: 2 gives "Good morning".
  QString g = hour < 12   ? QStringLiteral("Good morning")
              : hour < 17 ? QStringLiteral("Good afternoon")
                          : QStringLiteral("Good evening");
  if (!firstName.isEmpty()) g += QStringLiteral(", ") + firstName;
  return g;
}

QString dateLine(const QDate &today) {
  return dayWithSkeleton(today, QStringLiteral("EEEEMMMMd"), QStringLiteral("dddd, MMMM d")).toUpper();
}

QString summaryLine(qsizetype replies, qsizetype unread, qsizetype waiting, qsizetype meetings) {
  if (replies == 0 && unread == 0 && waiting == 0 && meetings == 0)
    return QStringLiteral("Nothing needs you right now. Enjoy the quiet.");
  // The waiting count alone still says something rather than an empty line.
  if (replies == 0 && unread == 0 && meetings == 0) return QString::number(waiting) + QStringLiteral(" you're waiting on.");
  // The waiting count is left out once anything else is above zero: 2 replies, 5 unread, 3 waiting
  // and 1 meeting give "2 to answer, 5 unread, 1 meeting coming up."
  QStringList parts;
  if (replies > 0) parts << QString::number(replies) + QStringLiteral(" to answer");
  if (unread > 0) parts << QString::number(unread) + QStringLiteral(" unread");
  if (meetings > 0)
    parts << QString::number(meetings) + (meetings == 1 ? QStringLiteral(" meeting") : QStringLiteral(" meetings")) +
                 QStringLiteral(" coming up");
  return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QList<MailMessage> unreadOf(const QList<MailMessage> &important) {
  QList<MailMessage> out;
  // A message that was itself seen still counts when its thread holds an unread one.
  for (const MailMessage &m : important)
    if (m.threadUnread > 0 || !m.seen) out << m;
  return out;
}

QList<MailMessage> receiptsOf(const QList<MailMessage> &receipts, const QDateTime &now) {
  const QDate today = now.toLocalTime().date();
  QList<MailMessage> out;
  for (const MailMessage &m : receipts) {
    const QDate day = m.date.toLocalTime().date();
    // Days are compared in local time, not as a span of 24 hours: at 09:00, a receipt from 00:30
    // yesterday stays. One dated tomorrow is dropped.
    if (day == today || day == today.addDays(-1)) out << m;
  }
  return out;
}

QList<MailMessage> recentReceipts(MailEngine &engine, const QDateTime &now) {
  const std::optional<SQLFilter> f = MailboxQueries::listFilter(Mailbox::receipts(), std::nullopt, engine.queryContext());
  if (!f) return {};
  // Local midnight at the start of yesterday, in seconds, matching the earliest day receiptsOf
  // keeps. Bounding the query by date keeps older rows from using up kReceiptsLimit.
  const double since = double(now.toLocalTime().date().addDays(-1).startOfDay().toSecsSinceEpoch());
  return receiptsOf(MailboxQueries::threadPage(engine.store(), MailboxQueries::datedSince(*f, since), kReceiptsLimit), now);
}

QList<MailMessage> briefInput(const QList<MailMessage> &replies, const QList<MailMessage> &unread) {
  QSet<QString> seen;
  QList<MailMessage> out;
  // Replies go first, so a message in both lists keeps its place among them and appears once.
  for (const QList<MailMessage> *list : {&replies, &unread})
    for (const MailMessage &m : *list)
      if (!seen.contains(m.id)) {
        seen.insert(m.id);
        out << m;
      }
  return out;
}

QString meetingDetail(const Invitation &event, const QLocale &locale) {
  QString out;
  if (event.start) {
    const QDateTime start = event.start->toLocalTime();
    out = dayWithSkeleton(start.date(), QStringLiteral("yMMMd"), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ') +
          locale.toString(start.time(), QLocale::ShortFormat);
  }
  if (event.location) out += QStringLiteral(" \u00B7 ") + *event.location;
  return out;
}

QString senderText(const MailMessage &m) {
  // A name that is present but empty is treated like a missing one, so the address is shown
  // instead of a blank.
  return m.from.name && !m.from.name->isEmpty() ? *m.from.name : m.from.email;
}

QString messageDetail(const MailMessage &m, const QDateTime &now) {
  return senderText(m) + QStringLiteral(" \u00B7 ") + relativeDayLabel(m.date, now);
}

QString waitingDetail(const MailMessage &m, const QDateTime &now) {
  QString who;
  if (!m.to.isEmpty()) who = m.to.first().name && !m.to.first().name->isEmpty() ? *m.to.first().name : m.to.first().email;
  return QStringLiteral("To ") + who + QStringLiteral(" \u00B7 sent ") + relativeDayLabel(m.date, now);
}

Address avatarOf(const MailMessage &m) {
  // For sent mail the person of interest is the first recipient; without one the sender is used.
  if (m.folderRole == FolderRole::sent && !m.to.isEmpty()) return m.to.first();
  return m.from;
}

}  // namespace quirn::BriefLogic
