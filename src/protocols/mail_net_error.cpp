/*
 * Turns a mail failure into user text, fixed by kind or taken from the payload, and unwraps a
 * stored exception into such text.
 */
#include "protocols/mail_net_error.h"

namespace quirn {

MailNetError::MailNetError(Kind kind, const QString &payload) : kind_(kind), payload_(payload) {
  // Built once here because what() hands out a pointer into this string; errorDescription() needs
  // kind_ and payload_ already set.
  what_ = errorDescription().toStdString();
}

QString MailNetError::errorDescription() const {
  switch (kind_) {
  case Kind::server:
  case Kind::auth:
    return payload_;
  case Kind::protocolError:
    return QStringLiteral("Unexpected reply from the mail server: ") + payload_;
  case Kind::closed:
    return QStringLiteral("The mail server closed the connection.");
  case Kind::timeout:
    return QStringLiteral("The mail server didn't answer in time.");
  case Kind::keychain:
    return QStringLiteral("The keyring is locked or not running");
  }
  return payload_;
}

QString describe(const std::exception_ptr &error, const QString &unknown) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const MailNetError &e) {
    // Must be caught before std::exception, its base class, which would otherwise take it.
    return e.errorDescription();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return unknown;
}

} // namespace quirn
