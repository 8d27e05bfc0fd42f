#include "accounts/account_verification.h"

#include "protocols/imap_client.h"
#include "protocols/smtp_client.h"

#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace quirn {

namespace {

IMAPAccount imapAccount(const Account &a, const VerifyOptions &options) {
  IMAPAccount out;
  out.host = a.imap.host;
  out.port = a.imap.port;
  switch (a.imap.security) {
  case ConnectionSecurity::tls:
    out.security = MailSecurity::tls;
    break;
  case ConnectionSecurity::startTLS:
    out.security = MailSecurity::startTLS;
    break;
  case ConnectionSecurity::none:
    out.security = MailSecurity::none;
    break;
  }
  out.username = a.username;
  out.email = a.email;
  switch (a.auth) {
  case AuthKind::password:
    out.auth = IMAPAccount::Auth::password;
    break;
  case AuthKind::oauthMicrosoft:
    out.auth = IMAPAccount::Auth::oauthMicrosoft;
    break;
  case AuthKind::oauthGoogle:
    out.auth = IMAPAccount::Auth::oauthGoogle;
    break;
  }
  out.provider = toRaw(a.provider);
  out.extraCaCertificates = options.extraCaCertificates;
  return out;
}

} // namespace

void verifyAccount(const Account &account, const QString &secret, const VerifyOptions &options) {
  {
    // A failed sign-in or LIST drops the connection with the client, without
    // LOGOUT; a failed LOGOUT fails the verification.
    IMAPClient imap(imapAccount(account, options));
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
