#pragma once

// The newest conversations that meet a condition: the same answer as
// MailStore::threads, found without grouping every matching row of a large
// mailbox first.

#include "store/mail_store.h"

#include <QList>
#include <QString>

namespace quirn {

// One message per conversation (the newest that meets `condition`, with the
// conversation's counts over the rows that meet it), newest conversation
// first, at most `limit`. `condition` is code-built SQL over `messages`;
// `values` are its bound parameters.
QList<MailMessage> newestConversations(MailStore &store, const QString &condition,
                                       const QList<MailStore::Value> &values, int limit);

} // namespace quirn
