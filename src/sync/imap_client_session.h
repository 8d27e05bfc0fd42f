#pragma once

#include "sync/imap_session.h"

#include <QList>
#include <QSslCertificate>

#include <optional>

namespace quirn {

struct IMAPClientOptions {
  // CA certificates to trust in place of the system's.
  QList<QSslCertificate> extraCaCertificates;
  // When set, every read and write time-out of the client (tests and tools).
  std::optional<double> timeoutSeconds;
};

// Sessions over the IMAP client for an account's incoming server.
IMAPSessionFactory imapClientSessions(const IMAPClientOptions &options = {});

} // namespace quirn
