/*
 * Checks how a provider kind or a mail address is turned into server settings, a sign-in method
 * and a help text. Most expectations sit in tables that a loop walks, so a failing row names its
 * kind or address and the remaining rows still run. Sign-in by OAuth depends on client identifiers
 * kept in state shared through OAuthFlow, so the password expectations need that state to hold
 * none. A scoped helper sets an identifier for one block and clears it again at the block's end.
 */
#include "accounts/oauth_flow.h"
#include "accounts/provider_presets.h"

#include <gtest/gtest.h>

using namespace quirn;
using ProviderPresets::presetForEmail;

namespace {

// Installs a provider's client identifier for one scope.
struct ClientIDs {
  // Starts from the provider's current record and replaces only the identifier, so the other
  // fields stay as OAuthFlow gives them. True selects Google, false Microsoft.
  ClientIDs(bool google, const QString &id) : google_(google) {
    OAuthProvider p = OAuthFlow::provider(google);
    p.clientID = id;
    OAuthFlow::setProvider(google, p);
  }
  // Clears the identifier instead of putting back an earlier one, so two scopes for the same
  // provider must not be nested: the end of the inner one would clear the outer one's too.
  ~ClientIDs() { OAuthFlow::setProvider(google_, std::nullopt); }
  bool google_;
};

} // namespace

TEST(ProviderPresets, ByKind) {
  struct Case {
    ProviderKind kind;
    int imapPort;
    ConnectionSecurity imapSec;
    int smtpPort;
    ConnectionSecurity smtpSec;
    // The loop compares only whether a help text exists; the exact wording is checked for Outlook
    // alone, after the loop.
    bool hasHelp;
  } cases[] = {
      {ProviderKind::gmail, 993, ConnectionSecurity::tls, 465, ConnectionSecurity::tls, true},
      {ProviderKind::outlook, 993, ConnectionSecurity::tls, 587, ConnectionSecurity::startTLS, true},
      {ProviderKind::icloud, 993, ConnectionSecurity::tls, 587, ConnectionSecurity::startTLS, true},
      {ProviderKind::yahoo, 993, ConnectionSecurity::tls, 465, ConnectionSecurity::tls, true},
      {ProviderKind::aol, 993, ConnectionSecurity::tls, 465, ConnectionSecurity::tls, true},
      {ProviderKind::fastmail, 993, ConnectionSecurity::tls, 465, ConnectionSecurity::tls, true},
      {ProviderKind::zoho, 993, ConnectionSecurity::tls, 465, ConnectionSecurity::tls, true},
      {ProviderKind::other, 993, ConnectionSecurity::tls, 465, ConnectionSecurity::tls, false},
  };
  for (const auto &c : cases) {
    const auto p = ProviderPresets::preset(c.kind);
    const std::string name = toRaw(c.kind).toStdString();
    EXPECT_EQ(p.provider, c.kind) << name;
    EXPECT_EQ(p.imap.port, c.imapPort) << name;
    EXPECT_EQ(p.imap.security, c.imapSec) << name;
    EXPECT_EQ(p.smtp.port, c.smtpPort) << name;
    EXPECT_EQ(p.smtp.security, c.smtpSec) << name;
    EXPECT_EQ(p.help.has_value(), c.hasHelp) << name;
    // Compares two truths: the host is empty for "other", where a kind alone gives no domain to
    // build a name from, and filled for the named providers.
    EXPECT_EQ(p.imap.host.isEmpty(), c.kind == ProviderKind::other) << name;
    // Holds only while no identifier is set; a ClientIDs object alive here would switch the gmail
    // or outlook row to OAuth.
    EXPECT_EQ(p.auth, AuthKind::password) << name << " without client identifiers";
  }
  EXPECT_EQ(ProviderPresets::preset(ProviderKind::outlook).help,
            QString("Outlook signs you in with your Microsoft account."));
}

TEST(ProviderPresets, OAuthOnlyWithAClientIdentifier) {
  EXPECT_EQ(presetForEmail("ada@gmail.com").auth, AuthKind::password);
  EXPECT_EQ(presetForEmail("ada@outlook.com").auth, AuthKind::password);
  {
    // Spaces and a newline around the identifier don't stop it from counting as set. Only Google
    // has one here, so the Outlook address keeps the password.
    ClientIDs g(true, "  123.apps.example\n");
    EXPECT_EQ(presetForEmail("ada@gmail.com").auth, AuthKind::oauthGoogle);
    EXPECT_EQ(presetForEmail("ada@outlook.com").auth, AuthKind::password);
  }
  {
    // The block above has cleared Google's identifier by now, so googlemail.com is back to a
    // password.
    ClientIDs m(false, "0000-1111");
    EXPECT_EQ(presetForEmail("ada@hotmail.co.uk").auth, AuthKind::oauthMicrosoft);
    EXPECT_EQ(presetForEmail("ada@googlemail.com").auth, AuthKind::password);
  }
  {
    // An identifier made only of spaces counts as none.
    ClientIDs blank(true, "   ");
    EXPECT_EQ(presetForEmail("ada@gmail.com").auth, AuthKind::password);
  }
}

TEST(ProviderPresets, ByAddress) {
  struct Case {
    const char *address;
    ProviderKind kind;
    QString imapHost;
    // Tells apart rows that share the kind "other": 587 for the gmx domains and mail.com, 1025 for
    // pm.me, 465 for a plain guess such as example.net.
    int smtpPort;
  } cases[] = {
      {"ada@GMAIL.com", ProviderKind::gmail, "imap.gmail.com", 465},
      {"ada@live.com", ProviderKind::outlook, "outlook.office365.com", 587},
      {"ada@outlook.de", ProviderKind::outlook, "outlook.office365.com", 587},
      {"ada@me.com", ProviderKind::icloud, "imap.mail.me.com", 587},
      {"ada@yahoo.co.jp", ProviderKind::yahoo, "imap.mail.yahoo.com", 465},
      {"ada@verizon.net", ProviderKind::aol, "imap.aol.com", 465},
      {"ada@fastmail.fm", ProviderKind::fastmail, "imap.fastmail.com", 465},
      {"ada@zohomail.com", ProviderKind::zoho, "imap.zoho.com", 465},
      {"ada@zoho.in", ProviderKind::zoho, "imap.zoho.in", 465},
      {"ada@zoho.eu", ProviderKind::zoho, "imap.zoho.eu", 465},
      {"ada@gmx.com", ProviderKind::other, "imap.gmx.com", 587},
      {"ada@gmx.de", ProviderKind::other, "imap.gmx.net", 587},
      {"ada@mail.com", ProviderKind::other, "imap.mail.com", 587},
      {"ada@pm.me", ProviderKind::other, "127.0.0.1", 1025},
      {"ada@yandex.ru", ProviderKind::other, "imap.yandex.com", 465},
      {"ada@rediffmail.com", ProviderKind::other, "imap.rediffmail.com", 465},
      // a subdomain or a longer name of a listed domain is not that provider
      {"ada@mail.gmail.com", ProviderKind::other, "imap.mail.gmail.com", 465},
      {"ada@gmail.com.evil.example", ProviderKind::other, "imap.gmail.com.evil.example", 465},
      {"ada@myoutlook.com", ProviderKind::other, "imap.myoutlook.com", 465},
      // the last non-empty piece after "@" is the domain
      {"ada@", ProviderKind::other, "imap.ada", 465},
      {"a@b@Example.ORG", ProviderKind::other, "imap.example.org", 465},
      {"example.net", ProviderKind::other, "imap.example.net", 465},
      {"", ProviderKind::other, "", 465},
      {"@@", ProviderKind::other, "", 465},
  };
  for (const auto &c : cases) {
    const auto p = presetForEmail(c.address);
    EXPECT_EQ(p.provider, c.kind) << c.address;
    EXPECT_EQ(p.imap.host, c.imapHost) << c.address;
    EXPECT_EQ(p.smtp.port, c.smtpPort) << c.address;
  }
}

TEST(ProviderPresets, ProtonUsesStartTlsOnLocalPortsAndGuessesSayWhatTheyAre) {
  const auto proton = presetForEmail("ada@proton.me");
  // Proton has the kind "other" but fixed settings on the loopback address, so it must not fall
  // through to the guess, which would give imap.proton.me with TLS.
  EXPECT_EQ(proton.imap, (ServerConfig{"127.0.0.1", 1143, ConnectionSecurity::startTLS}));
  EXPECT_EQ(proton.smtp, (ServerConfig{"127.0.0.1", 1025, ConnectionSecurity::startTLS}));
  ASSERT_TRUE(proton.help.has_value());

  const auto guess = presetForEmail("ada@example.org");
  EXPECT_EQ(guess.smtp, (ServerConfig{"smtp.example.org", 465, ConnectionSecurity::tls}));
  // The text has to name the domain taken from the address. The literal is decoded as UTF-8
  // because of its typographic apostrophe.
  EXPECT_EQ(guess.help, QString::fromUtf8("These are a guess for example.org. If adding fails, copy the server "
                                          "names from your email provider\u2019s help page."));
  EXPECT_EQ(presetForEmail("").help, std::nullopt);
}
