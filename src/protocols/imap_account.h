#pragma once

#include "model/account.h"
#include "protocols/imap_client.h"

#include <QList>
#include <QSslCertificate>

namespace quirn {

// The IMAP side of an account: its incoming server, sign-in and provider,
// trusting extraCa, when given, in place of the system's CA certificates.
IMAPAccount imapAccountFor(const Account &account, const QList<QSslCertificate> &extraCa);

} // namespace quirn
