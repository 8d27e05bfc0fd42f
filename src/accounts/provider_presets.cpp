/*
 * Works out IMAP and SMTP settings, the sign-in method and a help text, either for a given
 * provider kind or from the domain of an address. presetForEmail compares the domain with exact
 * names and brand prefixes from top to bottom, and the first match returns. Matches with a kind of
 * their own are built by preset, other known services get their servers written out in place, and
 * an unknown domain gets guessed host names.
 */
#include "accounts/provider_presets.h"

#include "accounts/oauth_flow.h"

#include <QStringList>

namespace quirn::ProviderPresets {

namespace {

// Ports 993 and 465 expect TLS from the first byte, while 587 starts in plain text and upgrades
// with STARTTLS. Helper and port therefore have to change together, or the connection stalls or
// fails.
ServerConfig tls(const QString &host, int port) { return {host, port, ConnectionSecurity::tls}; }
ServerConfig startTLS(const QString &host, int port) { return {host, port, ConnectionSecurity::startTLS}; }

// The braces fill Preset by position. Since imap and smtp have the same type, swapping them here
// or in the struct would still compile and would mix up the servers. Only the Gmail and Outlook
// cases pass auth; other callers get the password default.
Preset make(ProviderKind kind, ServerConfig imap, ServerConfig smtp, std::optional<QString> help,
            AuthKind auth = AuthKind::password) {
  return Preset{kind, std::move(imap), std::move(smtp), auth, std::move(help)};
}

// Shared by the two GMX branches of presetForEmail, whose servers differ while the steps for the
// user are the same.
const QString kGmxHelp = QStringLiteral("Turn on IMAP access in GMX › Settings › POP3 & IMAP, then use your GMX password.");

// Compares whole names and minds letter case, so the domain must be lower-cased beforehand. A
// subdomain such as mail.gmail.com does not match "gmail.com".
bool inList(const QString &domain, std::initializer_list<const char *> list) {
  for (const char *d : list)
    if (domain == QLatin1String(d)) return true;
  return false;
}

// The dot belongs to the comparison: "yahoo" matches yahoo.com and yahoo.co.uk but not
// yahoomail.com.
bool hasPrefix(const QString &domain, std::initializer_list<const char *> brands) {
  for (const char *b : brands)
    if (domain.startsWith(QLatin1String(b) + QLatin1Char('.'))) return true;
  return false;
}

// Works on its own copy and replaces the host names only, so provider, ports, security, sign-in
// method and help text stay those of the preset passed in.
Preset withServers(Preset p, const QString &imapHost, const QString &smtpHost) {
  p.imap.host = imapHost;
  p.smtp.host = smtpHost;
  return p;
}

} // namespace

Preset preset(ProviderKind kind) {
  switch (kind) {
  // The flag given to clientID selects the provider: true goes with Google here, false with
  // Microsoft in the next case.
  case ProviderKind::gmail:
    return make(kind, tls("imap.gmail.com", 993), tls("smtp.gmail.com", 465),
                QStringLiteral("Turn on 2-Step Verification, then create an app password at "
                               "myaccount.google.com/apppasswords and paste it here. Google Workspace "
                               "addresses work the same way."),
                OAuthFlow::clientID(true).isEmpty() ? AuthKind::password : AuthKind::oauthGoogle);
  case ProviderKind::outlook:
    return make(kind, tls("outlook.office365.com", 993), startTLS("smtp.office365.com", 587),
                QStringLiteral("Outlook signs you in with your Microsoft account."),
                OAuthFlow::clientID(false).isEmpty() ? AuthKind::password : AuthKind::oauthMicrosoft);
  case ProviderKind::icloud:
    return make(kind, tls("imap.mail.me.com", 993), startTLS("smtp.mail.me.com", 587),
                QStringLiteral("Use your @icloud.com address and an app-specific password from "
                               "account.apple.com › Sign-In and Security › App-Specific Passwords."));
  case ProviderKind::yahoo:
    return make(kind, tls("imap.mail.yahoo.com", 993), tls("smtp.mail.yahoo.com", 465),
                QStringLiteral("Generate an app password in Yahoo › Account Info › Account Security."));
  case ProviderKind::aol:
    return make(kind, tls("imap.aol.com", 993), tls("smtp.aol.com", 465),
                QStringLiteral("Generate an app password in AOL › Account Security."));
  case ProviderKind::fastmail:
    return make(kind, tls("imap.fastmail.com", 993), tls("smtp.fastmail.com", 465),
                QStringLiteral("Create an app password in Fastmail › Settings › Privacy & Security."));
  case ProviderKind::zoho:
    return make(kind, tls("imap.zoho.com", 993), tls("smtp.zoho.com", 465),
                QStringLiteral("Turn on IMAP in Zoho Mail › Settings › Mail Accounts. With two-factor "
                               "sign-in, use an app-specific password. Zoho India uses imap.zoho.in; your "
                               "own domain on Zoho uses imappro.zoho.com and smtppro.zoho.com."));
  case ProviderKind::other:
    break;
  }
  // The hosts stay empty while the ports are already 993 and 465, and there is no help text.
  return make(ProviderKind::other, tls(QString(), 993), tls(QString(), 465), std::nullopt);
}

Preset presetForEmail(const QString &address) {
  const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
  const QString domain = pieces.isEmpty() ? QString() : pieces.last().toLower();

  if (inList(domain, {"gmail.com", "googlemail.com"})) return preset(ProviderKind::gmail);
  // The prefixes cover national domains such as hotmail.co.uk, and outlook.com too, which is why
  // the list does not name it. msn.com matches no prefix and has to be listed.
  if (inList(domain, {"hotmail.com", "live.com", "msn.com"}) || hasPrefix(domain, {"outlook", "hotmail", "live"}))
    return preset(ProviderKind::outlook);
  if (inList(domain, {"icloud.com", "me.com", "mac.com"})) return preset(ProviderKind::icloud);
  if (hasPrefix(domain, {"yahoo"}) || inList(domain, {"ymail.com", "rocketmail.com"}))
    return preset(ProviderKind::yahoo);
  if (inList(domain, {"aol.com", "aim.com", "verizon.net"})) return preset(ProviderKind::aol);
  if (inList(domain, {"fastmail.com", "fastmail.fm", "fastmail.us", "fastmail.to", "sent.com",
                      "messagingengine.com"}))
    return preset(ProviderKind::fastmail);
  if (inList(domain, {"zoho.com", "zohomail.com"})) return preset(ProviderKind::zoho);
  // The regional domains remain ProviderKind::zoho, so code that branches on the provider treats
  // them like zoho.com.
  if (inList(domain, {"zoho.in", "zohomail.in"}))
    return withServers(preset(ProviderKind::zoho), "imap.zoho.in", "smtp.zoho.in");
  if (inList(domain, {"zoho.eu", "zohomail.eu"}))
    return withServers(preset(ProviderKind::zoho), "imap.zoho.eu", "smtp.zoho.eu");
  // From here on the known services are reported as ProviderKind::other although their servers are
  // exact. The provider field alone therefore does not tell a known service from a guess.
  if (inList(domain, {"gmx.com", "gmx.us", "gmx.co.uk"}))
    return make(ProviderKind::other, tls("imap.gmx.com", 993), startTLS("mail.gmx.com", 587), kGmxHelp);
  if (inList(domain, {"gmx.de", "gmx.net", "gmx.at", "gmx.ch"}))
    return make(ProviderKind::other, tls("imap.gmx.net", 993), startTLS("mail.gmx.net", 587), kGmxHelp);
  if (inList(domain, {"mail.com", "email.com", "usa.com"}))
    return make(ProviderKind::other, tls("imap.mail.com", 993), startTLS("smtp.mail.com", 587), std::nullopt);
  // Both servers are on the loopback address, because mail passes through the Bridge program on
  // the same machine. That is also why the ports differ from the usual ones.
  if (inList(domain, {"proton.me", "protonmail.com", "protonmail.ch", "pm.me"}))
    return make(ProviderKind::other, startTLS("127.0.0.1", 1143), startTLS("127.0.0.1", 1025),
                QStringLiteral("Proton needs Proton Mail Bridge running on this computer. Use the password "
                               "Bridge shows for this address, not your Proton password."));
  if (inList(domain, {"yandex.com", "yandex.ru", "ya.ru"}))
    return make(ProviderKind::other, tls("imap.yandex.com", 993), tls("smtp.yandex.com", 465),
                QStringLiteral("Create an app password in Yandex ID › Security › App passwords."));
  if (inList(domain, {"rediffmail.com"}))
    return make(ProviderKind::other, tls("imap.rediffmail.com", 993), tls("smtp.rediffmail.com", 465),
                std::nullopt);
  // Must come before the guess, which would turn an empty domain into the hosts "imap." and
  // "smtp.".
  if (domain.isEmpty()) return preset(ProviderKind::other);
  return make(ProviderKind::other, tls("imap." + domain, 993), tls("smtp." + domain, 465),
              QStringLiteral("These are a guess for %1. If adding fails, copy the server names from your "
                             "email provider\u2019s help page.")
                  .arg(domain));
}

} // namespace quirn::ProviderPresets
