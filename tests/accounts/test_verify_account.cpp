/*
 * Runs verifyAccount against local Dovecot and SMTP servers and checks both the sign-ins that work
 * and the kind and wording of each failure. One pair of servers is shared by the whole suite. A
 * test takes account() and trusted(), which together verify, and changes one thing to make a
 * chosen step fail. failure() turns a thrown MailNetError into a value that can be compared. SMTP
 * sign-ins are counted before and after a call, since earlier tests leave theirs in the shared
 * server's event list.
 */
#include "accounts/account_verification.h"

#include "peers/dovecot_server.h"
#include "protocols/mail_net_error.h"
#include "peers/smtp_server.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTcpServer>

#include <iostream>
#include <optional>

using namespace quirn;
using quirn::test::DovecotServer;
using quirn::test::SMTPServer;

namespace {

const QString kUser = QStringLiteral("verify-user");
const QString kPassword = QStringLiteral("right horse battery");

// An empty result means f returned normally. Exceptions of other types pass through, and
// GoogleTest reports them as a failure of the test.
std::optional<MailNetError> failure(const std::function<void()> &f) {
  try {
    f();
  } catch (const MailNetError &e) {
    return e;
  }
  return std::nullopt;
}

quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  // Port 0 lets the system pick a free port. Its number has to be read before close(), because a
  // QTcpServer that isn't listening reports 0.
  const quint16 port = s.serverPort();
  s.close();
  return port;
}

class VerifyAccount : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dovecot = new DovecotServer();
    SMTPServer::Options o;
    o.users = QJsonObject{{kUser, kPassword}};
    smtp = new SMTPServer(o);
  }
  static void TearDownTestSuite() {
    delete dovecot;
    delete smtp;
  }
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so a server that didn't start is
    // reported with its own error instead of as a failed verification.
    ASSERT_TRUE(dovecot->isRunning()) << dovecot->error().toStdString();
    ASSERT_TRUE(smtp->isRunning()) << smtp->error().toStdString();
    // Runs before each test with the same name, so addUser has to return true for a user that is
    // already there.
    ASSERT_TRUE(dovecot->addUser(kUser, kPassword));
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << dovecot->log().right(3000).toStdString();
  }

  Account account() const {
    Account a;
    a.id = "verify";
    a.email = kUser + "@example.org";
    a.username = kUser;
    // IMAP uses TLS from the first byte and SMTP upgrades with STARTTLS. The success test also
    // runs the opposite pairing, so both protocols are tried in both modes.
    a.imap = {dovecot->host(), dovecot->imapsPort(), ConnectionSecurity::tls};
    a.smtp = {smtp->host(), smtp->plainPort(), ConnectionSecurity::startTLS};
    return a;
  }
  VerifyOptions trusted() const {
    VerifyOptions o;
    // Both servers' authorities are needed. The certificate cases keep just one of the two, which
    // makes the other server the untrusted one.
    o.extraCaCertificates = dovecot->caCertificates() + smtp->caCertificates();
    o.timeout = 20;
    return o;
  }
  // SMTP sign-ins the server saw; a verification that reaches SMTP with the
  // right password always signs in, so this counts SMTP being tried.
  int smtpSignIns() const {
    int n = 0;
    for (const auto &e : smtp->events())
      if (e.value("event").toString() == "auth") ++n;
    return n;
  }

  // Static members, so the lambdas in the case table can use them without a capture.
  static inline DovecotServer *dovecot = nullptr;
  static inline SMTPServer *smtp = nullptr;
};

} // namespace

TEST_F(VerifyAccount, SucceedsOverTlsAndStartTls) {
  const int before = smtpSignIns();
  EXPECT_EQ(failure([&] { verifyAccount(account(), kPassword, trusted()); }), std::nullopt);
  EXPECT_EQ(smtpSignIns(), before + 1);
  Account starttls = account();
  starttls.imap = {dovecot->host(), dovecot->imapPort(), ConnectionSecurity::startTLS};
  starttls.smtp = {smtp->host(), smtp->tlsPort(), ConnectionSecurity::tls};
  EXPECT_EQ(failure([&] { verifyAccount(starttls, kPassword, trusted()); }), std::nullopt);
}

TEST_F(VerifyAccount, AsyncFormReportsTheSameFailure) {
  Account a = account();
  a.imap.port = closedPort();
  QFuture<void> f = verifyAccountAsync(a, kPassword, trusted());
  // QFuture rethrows an exception stored by the task when it is waited for, which is how the
  // failure reaches the caller here.
  EXPECT_THROW(f.waitForFinished(), MailNetError);
}

TEST_F(VerifyAccount, FailuresStopAtTheFirstFailingStep) {
  struct Case {
    const char *name;
    // Edits fresh copies made for each case, so one case's change doesn't reach the next.
    std::function<void(Account &, QString &, VerifyOptions &)> change;
    MailNetError::Kind kind;
    QString textStart;
    // When false, the sign-in count must stay the same. When true, the count isn't compared.
    bool smtpContacted;
  } cases[] = {
      {"wrong IMAP password", [](Account &, QString &secret, VerifyOptions &) { secret = "wrong"; },
       MailNetError::Kind::auth, "The server refused the user name or password.", false},
      {"closed IMAP port", [](Account &a, QString &, VerifyOptions &) { a.imap.port = closedPort(); },
       MailNetError::Kind::server, "Couldn't reach 127.0.0.1", false},
      {"untrusted IMAP certificate",
       [](Account &, QString &, VerifyOptions &o) { o.extraCaCertificates = smtp->caCertificates(); },
       MailNetError::Kind::server, "Couldn't reach 127.0.0.1: The issuer certificate", false},
      {"closed SMTP port", [](Account &a, QString &, VerifyOptions &) { a.smtp.port = closedPort(); },
       MailNetError::Kind::server, "Couldn't reach 127.0.0.1", false},
      {"untrusted SMTP certificate",
       [](Account &, QString &, VerifyOptions &o) { o.extraCaCertificates = dovecot->caCertificates(); },
       MailNetError::Kind::server, "Couldn't reach 127.0.0.1: The issuer certificate", true},
  };
  for (const auto &c : cases) {
    Account a = account();
    QString secret = kPassword;
    VerifyOptions options = trusted();
    c.change(a, secret, options);
    const int before = smtpSignIns();
    const auto err = failure([&] { verifyAccount(a, secret, options); });
    ASSERT_TRUE(err.has_value()) << c.name;
    EXPECT_EQ(err->kind(), c.kind) << c.name << ": " << err->errorDescription().toStdString();
    // Compares just the beginning, so the rest of the message may differ between systems.
    EXPECT_TRUE(err->errorDescription().startsWith(c.textStart)) << c.name << ": " << err->errorDescription().toStdString();
    EXPECT_FALSE(err->errorDescription().isEmpty()) << c.name;
    if (!c.smtpContacted) {
      EXPECT_EQ(smtpSignIns(), before) << c.name << ": SMTP must not be tried";
    }
  }
}

TEST_F(VerifyAccount, WrongSmtpPasswordAfterACompleteImapSession) {
  ASSERT_TRUE(dovecot->addUser("imap-only", kPassword));
  Account a = account();
  a.username = "imap-only"; // known to Dovecot, not to the SMTP server
  const auto err = failure([&] { verifyAccount(a, kPassword, trusted()); });
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->kind(), MailNetError::Kind::auth);
  // Both sign-in steps report Kind::auth, so the wording is what shows that SMTP, not IMAP,
  // refused the password.
  EXPECT_TRUE(err->errorDescription().startsWith("The outgoing server refused the password ("))
      << err->errorDescription().toStdString();
  EXPECT_TRUE(dovecot->log().contains("Logged out")) << "the IMAP session ended with LOGOUT first";
}
