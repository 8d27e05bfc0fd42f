#pragma once

// The JSON objects the read tools answer with: a message summary, a full
// message with its text, and an account.

#include "model/account.h"
#include "model/mail_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace quirn {

inline constexpr qsizetype kSnippetCharacters = 240;
inline constexpr qsizetype kBodyCharacters = 30000;

// Thirteen members: id, thread_id, account (the account's address, else the
// stored account id), folder, from, to, subject, date, unread, starred,
// category, snippet (first 240 characters) and labels.
QJsonObject messageJSON(const MailMessage &m, const QList<Account> &accounts);

// The summary plus cc, body (at most 30000 characters) and, for a message
// whose body was never downloaded, a note saying so.
QJsonObject messageWithBody(const MailMessage &m, const QList<Account> &accounts);

// The text a full message shows: the plain body, else the HTML body as text,
// else the snippet; cut to 30000 characters.
QString messageBodyText(const MailMessage &m);

QJsonArray accountsJSON(const QList<Account> &accounts);

// ISO 8601 in UTC to the second, zone "Z" (2025-01-31T09:05:00Z).
QString isoDateSecond(const QDateTime &date);

} // namespace quirn
