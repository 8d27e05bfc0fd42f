// The account form's rules (tiles, typed addresses, what Save needs) and its
// save against real servers: Dovecot for IMAP, aiosmtpd for SMTP. Nothing is
// stored unless both accept, and the form shows the server's own text.
#include "ui/settings/add_account_form.h"

#include "accounts/account_store.h"
#include "accounts/provider_presets.h"
#include "model/app_folder.h"
#include "peers/dovecot_server.h"
#include "peers/smtp_server.h"
#include "platform/keychain.h"
#include "support/test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

using namespace quirn;
using quirn::test::DovecotServer;
using quirn::test::SMTPServer;

namespace {

// Both servers know this one user: the SMTP server gets the pair in its options, Dovecot through
// addUser(). The password's text is also what the tests look for in the account file and the log.
const QString kUser = QStringLiteral("form-user");
const QString kPassword = QStringLiteral("correct horse form");

// chooseTile() takes the provider as a number, so this cast relies on the tiles and the
// ProviderKind values being in the same order.
int index(ProviderKind k) { return static_cast<int>(k); }

// Listening on port 0 lets the system pick a free port. It has to be read before close(), because
// serverPort() returns 0 once the server no longer listens. After that nothing from the test
// listens there, so a connection is refused.
quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 port = s.serverPort();
  s.close();
  return port;
}

// An account at example.org, which matches no known provider, with the address as its login. The
// fields not set here keep their defaults. The editing test's cases depend on these two host
// names.
Account stored(const QString &id, const QString &email) {
  Account a;
  a.id = id;
  a.email = email;
  a.username = email;
  a.imap = {"imap.example.org", 993, ConnectionSecurity::tls};
  a.smtp = {"smtp.example.org", 465, ConnectionSecurity::tls};
  return a;
}

class FormRules : public ::testing::Test {
 protected:
  void SetUp() override { Keychain::setBackend(makeMemoryKeychainBackend()); }
  // Must stay declared before accounts_: members are initialised in declaration order, and the
  // store takes this path. Both are built anew for each test, before SetUp() runs.
  QString file_ = quirn::test::freshDir("form-rules") + "/accounts.json";
  AccountStore accounts_{file_};
};

TEST_F(FormRules, FreshFormShowsGmailWithItsServersAndTheUsersName) {
  AddAccountForm form(accounts_);
  EXPECT_EQ(form.provider(), ProviderKind::gmail);
  EXPECT_FALSE(form.showAdvanced());
  EXPECT_EQ(form.serverSummary(), "imap.gmail.com · smtp.gmail.com");
  EXPECT_EQ(form.name(), AddAccountForm::fullUserName());
  EXPECT_EQ(form.title(), "Add an account");
  EXPECT_EQ(form.saveTitle(), "Add Account");
  EXPECT_EQ(form.passwordLabel(), "App password");
  // Servers and name are filled in already, but there is no address and no password yet.
  EXPECT_FALSE(form.canSave());
  EXPECT_EQ(form.providerTitles(), QStringList({"Gmail", "Outlook", "iCloud", "Yahoo", "AOL", "Fastmail", "Zoho",
                                                "Other IMAP"}));
  EXPECT_EQ(form.securityTitles(), QStringList({"SSL/TLS", "STARTTLS", "None (unsafe)"}));
}

// What typing an address does, by what the user did before.
TEST_F(FormRules, TypedAddressesFollowTheProviderUnlessATileWasChosen) {
  // `before` puts the form in the state the user left it in; `typed` then goes through
  // emailEdited(), and the remaining fields are the state expected after that.
  struct Case {
    const char *name;
    std::function<void(AddAccountForm &)> before;
    QString typed;
    ProviderKind provider;
    QString imapHost;
    QString smtpHost;
    bool advanced;
  } cases[] = {
      {"known provider before a tile", [](AddAccountForm &) {}, "ada@yahoo.com", ProviderKind::yahoo,
       "imap.mail.yahoo.com", "smtp.mail.yahoo.com", false},
      {"another provider after a tile", [](AddAccountForm &f) { f.chooseTile(index(ProviderKind::icloud)); },
       "ada@yahoo.com", ProviderKind::icloud, "imap.mail.me.com", "smtp.mail.me.com", false},
      {"same provider after a tile refreshes the hosts only",
       [](AddAccountForm &f) {
         f.chooseTile(index(ProviderKind::zoho));
         f.setImapPort(1993);
       },
       "ada@zoho.in", ProviderKind::zoho, "imap.zoho.in", "smtp.zoho.in", false},
      {"without @ nothing changes", [](AddAccountForm &) {}, "ada.yahoo.com", ProviderKind::gmail, "imap.gmail.com",
       "smtp.gmail.com", false},
      {"unknown domain keeps the provider", [](AddAccountForm &) {}, "ada@example.net", ProviderKind::gmail,
       "imap.gmail.com", "smtp.gmail.com", false},
      {"Other IMAP guesses from the domain", [](AddAccountForm &f) { f.chooseTile(index(ProviderKind::other)); },
       "ada@example.net", ProviderKind::other, "imap.example.net", "smtp.example.net", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new form for each case, since a tile chosen in one case would change how the next one
    // treats its address.
    AddAccountForm form(accounts_);
    c.before(form);
    // Read after before() and ahead of the typing, so in the Zoho case it holds 1993 and not the
    // preset's port.
    const int port = form.imapPort();
    form.emailEdited(c.typed);
    // The text is kept as typed even when it leads to no provider, as with "ada.yahoo.com".
    EXPECT_EQ(form.email(), c.typed);
    EXPECT_EQ(form.provider(), c.provider);
    EXPECT_EQ(form.imapHost(), c.imapHost);
    EXPECT_EQ(form.smtpHost(), c.smtpHost);
    EXPECT_EQ(form.showAdvanced(), c.advanced);
    if (c.provider == ProviderKind::zoho) {
      EXPECT_EQ(form.imapPort(), port);  // ports stay as they were
    }
  }
}

TEST_F(FormRules, OtherIMAPOpensTheServersWithTheGuessAndItsNote) {
  AddAccountForm form(accounts_);
  // The reverse order of the table's last case above: here the address comes first and leaves the
  // form on Gmail, so choosing the tile has to make the guess from the address already there.
  form.emailEdited("ada@example.net");
  form.chooseTile(index(ProviderKind::other));
  EXPECT_TRUE(form.showAdvanced());
  EXPECT_EQ(form.imapHost(), "imap.example.net");
  EXPECT_EQ(form.passwordLabel(), "Password");
  // Only the start is compared, which leaves the rest of the help text free to change.
  EXPECT_TRUE(form.helpText().startsWith("These are a guess for example.net")) << form.helpText().toStdString();
}

// Each case starts from a form that can be saved and changes one thing, so a refusal can only come
// from that field. Ports are tested at both ends of the range: 1 and 65535 pass, 0 and 70000 do
// not.
TEST_F(FormRules, SaveNeedsAnAddressServersValidPortsAndASecret) {
  struct Case {
    const char *name;
    std::function<void(AddAccountForm &)> change;
    bool canSave;
  } cases[] = {
      {"complete", [](AddAccountForm &) {}, true},
      {"no @", [](AddAccountForm &f) { f.setEmail("ada.example.net"); }, false},
      {"no IMAP host", [](AddAccountForm &f) { f.setImapHost(""); }, false},
      {"no SMTP host", [](AddAccountForm &f) { f.setSmtpHost(""); }, false},
      {"no password", [](AddAccountForm &f) { f.setPassword(""); }, false},
      {"IMAP port 0", [](AddAccountForm &f) { f.setImapPort(0); }, false},
      {"SMTP port 70000", [](AddAccountForm &f) { f.setSmtpPort(70000); }, false},
      {"port 65535", [](AddAccountForm &f) { f.setSmtpPort(65535); }, true},
      {"port 1", [](AddAccountForm &f) { f.setImapPort(1); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AddAccountForm form(accounts_);
    form.chooseTile(index(ProviderKind::other));
    // With the Other tile chosen first, this also fills in imap.example.net and smtp.example.net,
    // which is why the "complete" case passes without setting a host.
    form.emailEdited("ada@example.net");
    form.setPassword("pw");
    c.change(form);
    EXPECT_EQ(form.canSave(), c.canSave);
  }
}

// The stored password goes only to the servers it was given for.
TEST_F(FormRules, EditingKeepsThePasswordOnlyForTheSameServers) {
  // Puts a password in the keychain for E1, which lets the form count as complete with its own
  // password field empty.
  accounts_.saveTokens(stored("E1", "ada@example.org"), "stored-pw", std::nullopt);
  // Hosts are compared without the spaces around them, so " imap.example.org " still counts as the
  // same server. A changed IMAP or SMTP host alone blocks saving until a new password is typed.
  struct Case {
    const char *name;
    std::function<void(AddAccountForm &)> change;
    bool canSave;
  } cases[] = {
      {"unchanged", [](AddAccountForm &) {}, true},
      {"new name", [](AddAccountForm &f) { f.setName("Ada L."); }, true},
      {"host with spaces around it", [](AddAccountForm &f) { f.setImapHost(" imap.example.org "); }, true},
      {"new IMAP host", [](AddAccountForm &f) { f.setImapHost("imap.elsewhere.test"); }, false},
      {"new SMTP host", [](AddAccountForm &f) { f.setSmtpHost("smtp.elsewhere.test"); }, false},
      {"new host with a password",
       [](AddAccountForm &f) {
         f.setImapHost("imap.elsewhere.test");
         f.setPassword("new-pw");
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AddAccountForm form(accounts_);
    form.setEditingID("E1");
    ASSERT_TRUE(form.editing());
    EXPECT_EQ(form.title(), "Edit ada@example.org");
    EXPECT_EQ(form.saveTitle(), "Save");
    // The form says that a password exists without putting it in the field.
    EXPECT_EQ(form.passwordPlaceholder(), "Unchanged");
    EXPECT_TRUE(form.showAdvanced());
    c.change(form);
    // Checked before the address below is typed, so the result depends on the case's change alone.
    EXPECT_EQ(form.canSave(), c.canSave);
    // Typing an address while editing guesses nothing.
    form.emailEdited("ada@yahoo.com");
    // In a new form this address would have switched the provider to Yahoo.
    EXPECT_EQ(form.provider(), ProviderKind::other);
  }
}

TEST_F(FormRules, ImportedAccountsPickTheProviderAndAddress) {
  struct Case {
    const char *name;
    QString email, kind;
    ProviderKind provider;
    QString imapHost;
  } cases[] = {
      {"google type", "ada@corp.example", "google", ProviderKind::gmail, "imap.gmail.com"},
      {"plain IMAP with a Gmail address", "ada@gmail.com", "imap_smtp", ProviderKind::gmail, "imap.gmail.com"},
      {"exchange", "ada@corp.example", "exchange", ProviderKind::outlook, "outlook.office365.com"},
      {"unknown domain", "ada@corp.example", "imap_smtp", ProviderKind::other, "imap.corp.example"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AddAccountForm form(accounts_);
    form.importPicked(c.email, c.kind);
    EXPECT_EQ(form.email(), c.email);
    EXPECT_EQ(form.provider(), c.provider);
    EXPECT_EQ(form.imapHost(), c.imapHost);
    // An import changes the provider but does not count as the user choosing a tile.
    EXPECT_FALSE(form.pickedByHand());
  }
}

// Save against the real servers.
class FormSave : public ::testing::Test {
 protected:
  // The servers start once and serve the whole suite, so their users and recorded events carry
  // over from one test to the next.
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
    // A fatal failure in SetUp() makes GoogleTest skip the test's body, so a server that did not
    // start is reported with its own error and not as a failed save.
    ASSERT_TRUE(dovecot->isRunning()) << dovecot->error().toStdString();
    ASSERT_TRUE(smtp->isRunning()) << smtp->error().toStdString();
    ASSERT_TRUE(dovecot->addUser(kUser, kPassword));
    Keychain::setBackend(makeMemoryKeychainBackend());
  }
  void TearDown() override {
    // Only a failed test prints the end of Dovecot's log, at most its last 3000 characters.
    if (HasFailure()) std::cerr << dovecot->log().right(3000).toStdString();
  }

  // A form filled in as a user would for the test servers.
  std::unique_ptr<AddAccountForm> filled(AccountStore &accounts, const QString &password = kPassword) {
    auto form = std::make_unique<AddAccountForm>(accounts);
    VerifyOptions o;
    // The servers' certificates come from the test setup, so the form has to be given their
    // authorities for the TLS checks to succeed.
    o.extraCaCertificates = dovecot->caCertificates() + smtp->caCertificates();
    o.timeout = 20;
    form->setVerifyOptions(o);
    // The order matters: with the Other tile, typing the address fills in guessed hosts such as
    // imap.example.org. The real hosts, ports and security are therefore set afterwards. The
    // spaces in the name, address and IMAP host are there to be trimmed by the save.
    form->chooseTile(index(ProviderKind::other));
    form->setName(" Ada Lovelace ");
    form->emailEdited(" " + kUser + "@example.org ");
    form->setPassword(password);
    form->setUsername(kUser);
    form->setImapHost(" " + dovecot->host() + " ");
    form->setImapPort(dovecot->imapsPort());
    form->setImapSecurity(static_cast<int>(ConnectionSecurity::tls));
    form->setSmtpHost(smtp->host());
    // SMTP starts in plain text and upgrades with STARTTLS, while IMAP above uses TLS from the
    // first byte, so one save covers both ways of encrypting.
    form->setSmtpPort(smtp->plainPort());
    form->setSmtpSecurity(static_cast<int>(ConnectionSecurity::startTLS));
    return form;
  }
  static bool waitIdle(AddAccountForm &form) {
    // save() returns before the servers have answered. qWaitFor() keeps the event loop running so
    // the answers can arrive, and gives up after 90 seconds, well beyond the 20-second timeout set
    // in filled().
    return QTest::qWaitFor([&] { return !form.busy(); }, 90000);
  }
  // Counts since the server started, earlier tests included, so a caller compares it with a value
  // taken before its own save.
  int smtpSignIns() const {
    int n = 0;
    for (const auto &e : smtp->events())
      if (e.value("event").toString() == "auth") ++n;
    return n;
  }

  static inline DovecotServer *dovecot = nullptr;
  static inline SMTPServer *smtp = nullptr;
};

TEST_F(FormSave, SavesOnceEvenWhenPressedTwiceAndStoresTheSecret) {
  AccountStore accounts(quirn::test::freshDir("form-save") + "/accounts.json");
  // An account that is already there makes the new one the second, which the colour check below
  // relies on.
  accounts.saveTokens(stored("A0", "first@example.org"), "pw0", std::nullopt);
  auto form = filled(accounts);
  ASSERT_TRUE(form->canSave());
  QSignalSpy saved(form.get(), &AddAccountForm::saved);
  const int before = smtpSignIns();
  form->save();
  EXPECT_TRUE(form->busy());
  // The form is already busy, so this call must start nothing: one saved signal, one more SMTP
  // sign-in and one new account are expected for both presses.
  form->save();  // a double click
  ASSERT_TRUE(waitIdle(*form));
  EXPECT_EQ(form->error(), "");
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(smtpSignIns(), before + 1);
  ASSERT_EQ(accounts.accounts().size(), 2);
  const Account a = accounts.accounts().last();
  // An upper-case UUID without braces. The same id is the key of the password in the keychain, as
  // read back below.
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(a.id).hasMatch())
      << a.id.toStdString();
  EXPECT_EQ(a.email, kUser + "@example.org");
  EXPECT_EQ(a.displayName, "Ada Lovelace");
  EXPECT_EQ(a.imap.host, dovecot->host());
  EXPECT_EQ(a.username, kUser);
  EXPECT_EQ(a.auth, AuthKind::password);
  EXPECT_EQ(a.colorHex, "#3D7BFA");  // the second account's colour
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(Keychain::read(a.id), kPassword);
  // The list file holds it too, without the password.
  QFile f(accounts.file());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray json = f.readAll();
  // Finding the id proves that the file was really written; otherwise the missing password in the
  // next check would prove nothing.
  EXPECT_TRUE(json.contains(a.id.toUtf8()));
  EXPECT_FALSE(json.contains(kPassword.toUtf8()));
}

// Each failure shows its text; the list, the keychain and the fields stay.
TEST_F(FormSave, FailuresShowTheirTextAndStoreNothing) {
  QTcpServer silent;  // accepts and never says a word
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Keeps the accepted sockets open until the end, so the client sees a connection that stays
  // silent and not one that closes.
  QList<QTcpSocket *> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = silent.nextPendingConnection()) held << s;
  });
  // An empty textStart means that only some error text is required, because its wording is not
  // fixed here. The duplicate case shows that addresses are compared without regard to case or
  // outer spaces, while the message repeats the address in the case it was typed.
  struct Case {
    const char *name;
    std::function<void(AddAccountForm &)> change;
    QString textStart;
  } cases[] = {
      {"wrong password", [](AddAccountForm &f) { f.setPassword("wrong"); },
       "The server refused the user name or password."},
      {"closed port", [](AddAccountForm &f) { f.setImapPort(closedPort()); }, "Couldn't reach 127.0.0.1"},
      {"server that never answers", [&](AddAccountForm &f) { f.setImapPort(silent.serverPort()); }, ""},
      {"no encryption to a host that is not this machine",
       [](AddAccountForm &f) {
         // The .invalid domain is reserved and never resolves, so the password cannot reach a real
         // host over the unencrypted connection.
         f.setImapHost("mail.invalid");
         f.setImapSecurity(static_cast<int>(ConnectionSecurity::none));
       },
       ""},
      {"duplicate in other case with spaces", [](AddAccountForm &f) { f.emailEdited("  FIRST@Example.org "); },
       "FIRST@Example.org is already in Quirn."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AccountStore accounts(quirn::test::freshDir("form-fail") + "/accounts.json");
    accounts.saveTokens(stored("A0", "first@example.org"), "pw0", std::nullopt);
    auto form = filled(accounts);
    VerifyOptions o;
    // These options take the place of the ones from filled(), so the certificates have to be given
    // again along with the shorter timeout.
    o.extraCaCertificates = dovecot->caCertificates() + smtp->caCertificates();
    o.timeout = 3;  // the silent server: its wait ends without any answer
    form->setVerifyOptions(o);
    c.change(*form);
    // Taken after the case's change, so the checks below compare with what the user last entered
    // and not with what filled() set.
    const QString typedEmail = form->email(), typedPassword = form->password(), typedHost = form->imapHost();
    const int typedPort = form->imapPort();
    QSignalSpy saved(form.get(), &AddAccountForm::saved);
    form->save();
    // The form stays usable while it waits.
    form->setName("Typed while waiting");
    EXPECT_EQ(form->name(), "Typed while waiting");
    ASSERT_TRUE(waitIdle(*form));
    EXPECT_FALSE(form->error().isEmpty());
    if (!c.textStart.isEmpty()) {
      EXPECT_TRUE(form->error().startsWith(c.textStart)) << form->error().toStdString();
    }
    EXPECT_EQ(saved.count(), 0);
    // The one account left is A0, stored before the attempt.
    EXPECT_EQ(accounts.accounts().size(), 1);
    EXPECT_EQ(form->email(), typedEmail);
    EXPECT_EQ(form->password(), typedPassword);
    EXPECT_EQ(form->imapHost(), typedHost);
    EXPECT_EQ(form->imapPort(), typedPort);
    EXPECT_FALSE(form->error().contains(typedPassword));
  }
  // Deletes the sockets while their parent, the silent server, still exists; each one removes
  // itself from the server, which then does not delete it again.
  qDeleteAll(held);
  // Refusals are logged; the passwords tried are not.
  flushLog();
  QFile logFile(logFilePath());
  if (logFile.open(QIODevice::ReadOnly)) {
    const QByteArray text = logFile.readAll();
    EXPECT_FALSE(text.contains(kPassword.toUtf8()));
    EXPECT_FALSE(text.contains("login wrong"));
  }
}

// No Secret Service to take the password: the account is not added, and the
// form says why instead of closing.
TEST_F(FormSave, KeyringThatRefusesThePasswordAddsNothing) {
  // Kept so that the end of the test can put the variable back for whatever runs later in the same
  // process.
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // No socket exists at this path, so connecting to the session bus fails. It is set before the
  // backend is made, and since both mail servers accept the sign-in, storing the password is the
  // step that fails.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quirn-no-bus");
  Keychain::setBackend(makeSecretServiceKeychainBackend());
  AccountStore accounts(quirn::test::freshDir("form-keyring") + "/accounts.json");
  auto form = filled(accounts);
  QSignalSpy saved(form.get(), &AddAccountForm::saved);
  form->save();
  ASSERT_TRUE(waitIdle(*form));
  EXPECT_EQ(saved.count(), 0);
  EXPECT_TRUE(accounts.accounts().isEmpty());
  EXPECT_TRUE(form->error().contains("keyring")) << form->error().toStdString();
  Keychain::setBackend(makeMemoryKeychainBackend());
  // qgetenv() returns an empty array for a variable that was not set, so in that case it is
  // removed again and not set to an empty string.
  if (bus.isEmpty())
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// Editing with the password left empty proves and keeps the stored one.
TEST_F(FormSave, EditingWithoutAPasswordUsesTheStoredOne) {
  AccountStore accounts(quirn::test::freshDir("form-edit") + "/accounts.json");
  // The account is added through a real save, so the edit below starts from servers that answer
  // and a password that works.
  auto add = filled(accounts);
  add->save();
  ASSERT_TRUE(waitIdle(*add));
  ASSERT_EQ(accounts.accounts().size(), 1);
  const QString id = accounts.accounts().first().id;
  const QString colour = accounts.accounts().first().colorHex;

  AddAccountForm edit(accounts);
  VerifyOptions o;
  o.extraCaCertificates = dovecot->caCertificates() + smtp->caCertificates();
  // The options belong to one form, so the second form needs the certificates too.
  edit.setVerifyOptions(o);
  edit.setEditingID(id);
  edit.setName("Ada, edited");
  // Nothing was typed as a password; the form can be saved because the servers are the ones the
  // stored password was given for.
  ASSERT_TRUE(edit.canSave());
  QSignalSpy saved(&edit, &AddAccountForm::saved);
  edit.save();
  ASSERT_TRUE(waitIdle(edit));
  EXPECT_EQ(edit.error(), "");
  EXPECT_EQ(saved.count(), 1);
  // Still one account with the same id: the edit replaced the entry, and the account's own address
  // was not refused as a duplicate.
  ASSERT_EQ(accounts.accounts().size(), 1);
  EXPECT_EQ(accounts.accounts().first().id, id);
  EXPECT_EQ(accounts.accounts().first().displayName, "Ada, edited");
  EXPECT_EQ(accounts.accounts().first().colorHex, colour);
  EXPECT_EQ(Keychain::read(id), kPassword);
}

}  // namespace
