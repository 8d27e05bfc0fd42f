#pragma once
// How the outbox reaches an account's SMTP server: where the secret comes
// from and what the client trusts and waits. The application keeps the
// defaults; tests point the CA list at their own server's CA and shorten
// the wait for a server that never answers.

#include "model/account.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>

namespace quirn {

struct OutboxTransport {
  // Runs on a worker thread; throws MailNetError when there is no secret.
  // Unset: the account store's credential.
  std::function<QString(const Account &)> credential;
  QList<QSslCertificate> extraCaCertificates;
  // Seconds each read and write of the delivery may wait.
  double sendTimeout = 90;
};

}  // namespace quirn
