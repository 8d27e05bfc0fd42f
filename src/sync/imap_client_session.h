#pragma once

#include "sync/imap_session.h"

#include <QList>
#include <QSslCertificate>

namespace quirn {

// Sessions over the IMAP client for an account's incoming server, trusting
// the given CA certificates beside the system's.
ImapSessionFactory imapClientSessions(const QList<QSslCertificate> &extraCaCertificates = {});

} // namespace quirn
