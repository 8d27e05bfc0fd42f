/*
 * Decides whether the daily notice is due and words it. The checks run from cheap to costly: the
 * settings, the account list, the hour and the stored time of the last decision all come before
 * the engine's lists are queried. The decision is written before counting, so a day with nothing
 * to report is closed as well.
 */
#include "ui/dashboards/daily_brief_notice.h"

#include "engine/mail_engine.h"
#include "model/mailbox.h"
#include "settings/prefs.h"

#include <QStringList>
#include <QTimeZone>

namespace quirn {

std::optional<DailyBriefNotice::Notice> DailyBriefNotice::due(MailEngine &engine, Prefs &prefs) {
  if (!prefs.briefEnabled() || engine.accounts().isEmpty()) return std::nullopt;
  const QDateTime now = engine.clock().now();
  const QDateTime local = now.toLocalTime();
  if (local.time().hour() < prefs.briefHour()) return std::nullopt;
  const QDateTime today = local.date().startOfDay(QTimeZone::systemTimeZone());
  const double last = prefs.lastBrief();
  // Zero means no day was decided yet. With a last decision at 08:00 yesterday, today's midnight
  // is later and the check passes; one written at 08:00 today blocks until the next local
  // midnight.
  if (last > 0 && QDateTime::fromMSecsSinceEpoch(qint64(last * 1000.0), QTimeZone::utc()) >= today)
    return std::nullopt;
  // Decided for today from here on, whatever the counts say.
  prefs.setLastBrief(double(now.toMSecsSinceEpoch()) / 1000.0);

  // The limit caps this figure and the waiting one at 100 each; the unread figure is a plain count
  // without that cap.
  const qint64 replies = engine.messages(Mailbox::needsReply(), std::nullopt, 100).size();
  const qint64 unread = engine.count(Mailbox::important(), true, std::nullopt);
  const qint64 waiting = engine.messages(Mailbox::waitingOn(), std::nullopt, 100).size();
  if (replies + unread + waiting < 1) return std::nullopt;
  return Notice{QStringLiteral("Your brief for today"), body(replies, unread, waiting)};
}

QString DailyBriefNotice::body(qint64 replies, qint64 unread, qint64 waiting) {
  QStringList phrases;
  if (replies > 0) phrases << QString::number(replies) + QStringLiteral(" waiting on your reply");
  if (unread > 0) phrases << QString::number(unread) + QStringLiteral(" unread from people");
  if (waiting > 0) phrases << QString::number(waiting) + QStringLiteral(" you're waiting on");
  return phrases.join(QStringLiteral(" \u00B7 "));
}

}  // namespace quirn
