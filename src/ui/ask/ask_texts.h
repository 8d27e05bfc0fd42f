#pragma once
// Texts and timings shared by the Ask page, the Ask sheet and the unread
// summary (pure; any thread).

#include "model/mail_records.h"
#include "settings/settings_values.h"

#include <QString>
#include <QVariantMap>

namespace quirn {

// User-perceived characters (grapheme clusters): an emoji counts once.
int graphemeCount(const QString &text);
// How long the mascot talks after an answer: min(characters / 120 + 1, 4) s.
int talkingMs(const QString &answer);
// "Answers come from mail stored on this computer" and where the mail goes:
// nowhere for the on-device model and a local server on a loopback address,
// the host for a local server elsewhere, the provider for the rest.
QString askFooterText(AIProvider provider, const QString &effectiveBaseURL);
// Whether a base address names this machine (127.0.0.0/8, ::1, localhost).
bool isLoopbackAddress(const QString &baseURL);
// One cited message as a row: number (from 1), subject ("(No subject)" when
// empty), sender (name, else address), name, email, day label, messageID.
QVariantMap sourceRow(const MailMessage &message, int number);

} // namespace quirn
