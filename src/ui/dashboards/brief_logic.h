#pragma once
// The brief's decisions apart from any view: the greeting, the summary
// line, which conversations count and what the AI is given, and each row's
// detail text.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace quirn {

class MailEngine;

namespace BriefLogic {

inline constexpr int kRepliesLimit = 8;
inline constexpr int kUnreadLimit = 60;
inline constexpr int kWaitingLimit = 8;
inline constexpr int kReceiptsLimit = 30;
inline constexpr int kUnreadShown = 8;
inline constexpr int kReceiptsShown = 6;
inline constexpr int kEmptyInputLimit = 20;

// "Good morning, Ada": morning before noon, afternoon to 16:59, evening
// after; no comma without a name.
QString greeting(int hour, const QString &firstName);
// The date line: wide weekday, day and wide month, upper-cased.
QString dateLine(const QDate &today);
// From the counts of replies owed, unread, waiting and meetings.
QString summaryLine(qsizetype replies, qsizetype unread, qsizetype waiting, qsizetype meetings);

// Conversations with unread mail, in order.
QList<MailMessage> unreadOf(const QList<MailMessage> &important);
// Messages dated today or yesterday (local days).
QList<MailMessage> receiptsOf(const QList<MailMessage> &receipts, const QDateTime &now);
// The receipts conversations of today and yesterday, newest first, at most
// 30: the receipts list cut to those days, asked only for mail of those days
// so the words are matched against a few rows, not the whole store.
QList<MailMessage> recentReceipts(MailEngine &engine, const QDateTime &now);
// Replies owed then unread, each message once at its first place.
QList<MailMessage> briefInput(const QList<MailMessage> &replies, const QList<MailMessage> &unread);

// Row details.
QString meetingDetail(const Invitation &event, const QLocale &locale = QLocale());
QString messageDetail(const MailMessage &m, const QDateTime &now);
QString waitingDetail(const MailMessage &m, const QDateTime &now);
QString senderText(const MailMessage &m);
// The person a row's avatar shows: the first recipient of sent mail.
Address avatarOf(const MailMessage &m);

}  // namespace BriefLogic
}  // namespace quirn
