#include "accounts/account_verification.h"

#include "protocols/imap_account.h"
#include "protocols/imap_client.h"
#include "protocols/smtp_client.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace quirn {

void verifyAccount(const Account &account, const QString &secret, const VerifyOptions &options) {
  {
    // A failed sign-in or LIST drops the connection with the client, without
    // LOGOUT; a failed LOGOUT fails the verification.
    IMAPClient imap(imapAccountFor(account, options.extraCaCertificates));
    imap.connectionTimeout = options.timeout;
    imap.connect(secret);
    (void)imap.list();
    // LOGOUT must succeed too; the connection is closed whatever its answer.
    try {
      imap.run(IMAPCommand("LOGOUT"), false);
    } catch (...) {
      imap.disconnect();
      throw;
    }
    imap.disconnect();
  }
  SMTPClient smtp(account, secret);
  smtp.extraCaCertificates = options.extraCaCertificates;
  smtp.verifyTimeout = options.timeout;
  smtp.verify();
}

QFuture<void> verifyAccountAsync(const Account &account, const QString &secret, const VerifyOptions &options) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  QThreadPool::globalInstance()->start([promise, account, secret, options] {
    try {
      verifyAccount(account, secret, options);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

} // namespace quirn
