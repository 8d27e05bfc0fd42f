#pragma once

#include "model/mail_records.h"
#include "sync/imap_session.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quirn {

struct MIMEHeaders;

// The domain of Message-IDs this program makes for stored mail that has none.
inline constexpr const char *kMessageIDDomain = "quirn";

// Every <...> token of a header text, in order.
QStringList messageIDs(const std::optional<QString> &text);

// Mailing lists, feedback loops, automatic replies and no-reply senders.
bool isBulkMail(const MIMEHeaders &headers, const QString &senderAddress);

// What classification asks of the store about a sender.
struct SenderFacts {
  std::function<std::optional<MailCategory>(const QString &address)> senderCategory;
  std::function<bool(const QString &address)> userWroteTo;
};

// A stored message built from fetched headers, classified: inbox mail from
// automated senders the user never wrote to is `other`, unless a sender rule
// says otherwise; bulk inbox mail gets an inbox tab.
MailMessage makeMessage(const IMAPFetched &fetched, const QString &accountID, const QString &path,
                        FolderRole role, bool isGmail, const SenderFacts &facts, const QDateTime &now,
                        const std::function<QString(const QString &)> &decodeMailboxName);

QString messageKey(const QString &accountID, const QString &path, qint64 uid);

} // namespace quirn
