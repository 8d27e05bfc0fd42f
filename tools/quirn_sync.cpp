// quirn-sync --data-dir DIR --account ID (--once | --follow) [--password-stdin] [--ca-file PEM]
//
// Synchronises one account of DIR/accounts.json into DIR/mail.sqlite (and its
// raw messages into DIR/Bodies) the way the application does. --once runs one
// full pass and the body download, then exits; --follow keeps syncing with
// push until SIGINT or SIGTERM. The password comes from the keychain or, with
// --password-stdin, from the first line of standard input (kept in memory
// only). Log lines go to standard error; sync states to standard output.

#include "accounts/keychain.h"
#include "model/account.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/account_sync.h"
#include "sync/imap_client_session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace {

using namespace quirn;

std::mutex g_out;

void printLine(FILE *f, const QString &line) {
  std::lock_guard g(g_out);
  std::fputs(line.toUtf8().constData(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// The secret is read once at start: a headless run has no sign-in window
// that could refresh it.
class ToolHost final : public SyncHost {
public:
  explicit ToolHost(std::optional<QString> secret) : m_secret(std::move(secret)) {}
  QString credential(const Account &account) override {
    if (!m_secret) throw MailNetError::auth("No password is saved for " + account.email + ".");
    return *m_secret;
  }
  void scheduleChange() override {}
  void updateSyncState(const QString &, const AccountSyncState &s) override {
    switch (s.kind) {
    case AccountSyncState::Kind::idle:
      printLine(stdout, "state idle " + s.lastSuccess.toString(Qt::ISODate));
      break;
    case AccountSyncState::Kind::error:
      printLine(stdout, "state error " + s.error);
      break;
    case AccountSyncState::Kind::syncing:
      printLine(stdout, "state syncing");
      break;
    }
  }
  void presentNewMail(const QList<MailMessage> &messages) override {
    for (const MailMessage &m : messages) printLine(stdout, "new " + m.id);
  }

private:
  std::optional<QString> m_secret;
};

int fail(const QString &text) {
  printLine(stderr, text);
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quirn-sync");
  QCommandLineParser p;
  p.addHelpOption();
  p.addOption({"data-dir", "Folder with accounts.json; mail.sqlite is written there.", "DIR"});
  p.addOption({"account", "The account's id.", "ID"});
  p.addOption({"once", "One full pass, then exit."});
  p.addOption({"follow", "Keep syncing with push until SIGINT or SIGTERM."});
  p.addOption({"password-stdin", "Read the password from standard input."});
  p.addOption({"ca-file", "Also trust the CA certificates in this PEM file.", "PEM"});
  p.process(app);

  const QString dir = p.value("data-dir");
  const QString id = p.value("account");
  if (dir.isEmpty() || id.isEmpty() || p.isSet("once") == p.isSet("follow"))
    return fail("usage: quirn-sync --data-dir DIR --account ID (--once | --follow) [--password-stdin] [--ca-file PEM]");

  const std::optional<QList<Account>> accounts = AccountFile::loadFrom(dir + "/accounts.json");
  if (!accounts) return fail("Cannot read " + dir + "/accounts.json.");
  std::optional<Account> account;
  for (const Account &a : *accounts)
    if (a.id == id) account = a;
  if (!account) return fail("No account with the id " + id + " in accounts.json.");

  if (p.isSet("password-stdin")) {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Keychain::setBackend(makeMemoryKeychainBackend());
    Keychain::save(QString::fromStdString(line), account->id);
  }
  const std::optional<QString> secret = Keychain::read(account->id);

  ImapClientOptions options;
  if (p.isSet("ca-file")) {
    options.extraCaCertificates = QSslCertificate::fromPath(p.value("ca-file"), QSsl::Pem);
    if (options.extraCaCertificates.isEmpty()) return fail("No certificate in " + p.value("ca-file") + ".");
  }

  // Signals are taken by sigwait below, so block them before any thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  MailStore store(dir + "/mail.sqlite");
  if (!store.isOpen()) return fail("Cannot open " + dir + "/mail.sqlite.");
  ToolHost host(secret);
  AccountSync::Environment env;
  env.host = &host;
  env.store = &store;
  env.sessions = imapClientSessions(options);
  env.bodiesDirectory = dir + "/Bodies";
  env.log = [](const QString &line) { printLine(stderr, line); };
  AccountSync sync(*account, std::move(env));

  if (p.isSet("once")) {
    try {
      sync.syncAllFolders();
      sync.loadBody();
    } catch (const MailNetError &e) {
      return fail(e.errorDescription());
    } catch (const std::exception &e) {
      return fail(QString::fromUtf8(e.what()));
    }
    printLine(stdout, "state idle");
    return 0;
  }

  sync.start();
  int sig = 0;
  sigwait(&stopSignals, &sig);
  sync.stop();
  return 0;
}
