#pragma once

#include "model/account.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace quirn {

struct VerifyOptions {
  // CA certificates trusted in place of the system's (a test server's CA).
  QList<QSslCertificate> extraCaCertificates;
  // Seconds each read and write may wait.
  double timeout = 45;
};

// Proves an account's settings and secret before it is saved: IMAP sign-in,
// the folder list, LOGOUT, then SMTP (greeting, EHLO, STARTTLS as set, and
// AUTH for password accounts). The first failing step's MailNetError is
// thrown unchanged; SMTP is contacted only after IMAP succeeded. Uses its own
// connections and touches no stored state. Blocking: call on a worker thread.
void verifyAccount(const Account &account, const QString &secret, const VerifyOptions &options = {});

// The same on a thread of the global pool, for the GUI thread.
QFuture<void> verifyAccountAsync(const Account &account, const QString &secret,
                                 const VerifyOptions &options = {});

} // namespace quirn
