/*
 * Builds the IMAPAccount that IMAPClient works from, translating the model's enums case by case
 * and copying the rest.
 */
#include "protocols/imap_account.h"

namespace quirn {

IMAPAccount imapAccountFor(const Account &a, const QList<QSslCertificate> &extraCa) {
  IMAPAccount out;
  out.host = a.imap.host;
  out.port = a.imap.port;
  // A value that matches no case would leave IMAPAccount's initial setting, tls, in place.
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
  // IMAPAccount::isGmail() compares this raw name with "gmail", so the spelling toRaw() gives
  // matters.
  out.provider = toRaw(a.provider);
  out.extraCaCertificates = extraCa;
  return out;
}

} // namespace quirn
