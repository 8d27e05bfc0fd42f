#include "protocols/mail_net_error.h"

namespace quirn {

MailNetError::MailNetError(Kind kind, const QString &payload) : m_kind(kind), m_payload(payload) {
  m_what = errorDescription().toStdString();
}

QString MailNetError::errorDescription() const {
  switch (m_kind) {
  case Kind::server:
  case Kind::auth:
    return m_payload;
  case Kind::protocolError:
    return QStringLiteral("Unexpected reply from the mail server: ") + m_payload;
  case Kind::closed:
    return QStringLiteral("The mail server closed the connection.");
  case Kind::timeout:
    return QStringLiteral("The mail server didn't answer in time.");
  case Kind::keychain:
    return QStringLiteral("The keyring is locked or not running");
  }
  return m_payload;
}

QString describe(const std::exception_ptr &error, const QString &unknown) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const MailNetError &e) {
    return e.errorDescription();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return unknown;
}

} // namespace quirn
