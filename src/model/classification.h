#pragma once
// The two sender tests of mail classification, shared by the store's one-time
// reclassification and by synchronisation. Pure functions of their inputs.

#include "model/mail_records.h"

#include <QString>

#include <optional>

namespace quirn {

// True when the address's lower-cased local part is that of an automated
// sender (noreply, donotreply, notifications, ... also followed by one of
// "-", ".", "+", "_", or holding such a word as a token).
bool isNoReplyAddress(const QString &address);

// The inbox tab for bulk mail: social by sender domain, forums by List-ID,
// promotions by sender or subject, otherwise updates. Never `none`.
MailTab isListDomain(const QString &address, const QString &subject, const std::optional<QString> &listID,
                     bool hasListUnsubscribe);

}  // namespace quirn
