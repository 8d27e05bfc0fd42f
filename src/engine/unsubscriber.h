#pragma once
// Leaving a mailing list from one of its messages: the list's one-click POST,
// a mail to its unsubscribe address, or its web page, then the sender's
// inbox mail goes to Other and is archived. Targets come from the message's
// List-Unsubscribe data, so each is checked before use: only http and https
// pages are opened (never through a shell), a mail goes to exactly one
// valid address, and the subject it carries cannot add header lines.

#include "model/mail_records.h"

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace quirn {

class MailEngine;

namespace Unsubscriber {

struct OneClick {
  QUrl url;
  bool operator==(const OneClick &) const = default;
};
struct Mail {
  QString address;
  QString subject;
  bool operator==(const Mail &) const = default;
};
struct Web {
  QUrl url;
  bool operator==(const Web &) const = default;
};
using Method = std::variant<OneClick, Mail, Web>;

// The way the message offers, or nothing. Pure.
std::optional<Method> method(const MailMessage &message);

struct Options {
  // CAs trusted in place of the system's for the POST (a test server's).
  QList<QSslCertificate> extraCaCertificates;
  int postTimeoutMs = 20'000;
  // Opens a web page; unset: the desktop's default handler.
  std::function<bool(const QUrl &)> openURL;
};

// Runs on the GUI thread; finishes once the outcome's notice is shown.
QFuture<void> perform(MailEngine &engine, const MailMessage &message, const Options &options = {});

}  // namespace Unsubscriber

}  // namespace quirn
