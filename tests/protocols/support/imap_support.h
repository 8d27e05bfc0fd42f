#pragma once

#include "protocols/imap_client.h"

#include "peers/dovecot_server.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quirn::test {

// An account on the Dovecot peer over the given port and security.
IMAPAccount dovecotAccount(DovecotServer &server, const QString &user, MailSecurity security);

// A small RFC 5322 message with CR LF line ends.
QByteArray makeMessage(const QString &subject, const QString &body, const QString &from = "Ann <ann@example.com>",
                       const QString &extraHeaders = {});

// Runs f and returns the MailNetError it threw (nothing when it threw none).
std::optional<MailNetError> mailErrorOf(const std::function<void()> &f);

// Collects protocol log lines while alive.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
};

} // namespace quirn::test
