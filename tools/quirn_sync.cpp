// quirn-sync --data-dir DIR --account ID (--once | --follow) [--password-stdin] [--ca-file PEM]
//
// Synchronises one account of DIR/accounts.json into DIR/mail.sqlite (and its
// raw messages into DIR/Bodies) the way the application does. --once runs one
// full pass and the body download, then exits; --follow keeps syncing with
// push until SIGINT or SIGTERM. The credential comes from the account store
// as in the application (a password or an OAuth token from the keychain,
// refreshed when it has expired) or, with --password-stdin, from the first
// line of standard input (kept in memory only). Log lines go to standard
// error; sync states to standard output.

#include "accounts/account_store.h"
#include "ai/attachment_text_runner.h"
#include "model/account.h"
#include "platform/keychain.h"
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
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace quirn;

std::mutex g_out;

void printLine(FILE *f, const QString &line) {
  std::lock_guard g(g_out);
  std::fputs(line.toUtf8().constData(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// Credentials are asked of the account store on the main thread, whose event
// loop runs while the sync threads work (an OAuth refresh needs it).
class ToolHost final : public SyncHost {
public:
  explicit ToolHost(AccountStore &accounts) : accounts_(accounts) {}
  QString credential(const Account &account) override { return accounts_.credentialBlocking(account); }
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
  AccountStore &accounts_;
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
  p.addOption({"ca-file", "Trust the CA certificates in this PEM file in place of the system's.", "PEM"});
  p.process(app);

  const QString dir = p.value("data-dir");
  const QString id = p.value("account");
  if (dir.isEmpty() || id.isEmpty() || p.isSet("once") == p.isSet("follow"))
    return fail("usage: quirn-sync --data-dir DIR --account ID (--once | --follow) [--password-stdin] [--ca-file PEM]");

  if (!QFile::exists(dir + "/accounts.json")) return fail("Cannot read " + dir + "/accounts.json.");
  AccountStore accounts(dir + "/accounts.json");
  if (accounts.loadError()) return fail(*accounts.loadError());
  std::optional<Account> account;
  for (const Account &a : accounts.accounts())
    if (a.id == id) account = a;
  if (!account) return fail("No account with the id " + id + " in accounts.json.");

  // Signals are taken by sigwait below, so block them before any thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // The store opens (on a new account: is created) while the password and
  // the CA file are read; the CA file's first read also loads the TLS library.
  std::future<std::unique_ptr<MailStore>> opening = std::async(std::launch::async, [path = dir + "/mail.sqlite"] {
    auto opened = std::make_unique<MailStore>(path);
    // The log's pages go back into the database when the application next
    // writes it, as they do while it runs, rather than at this exit.
    if (opened->isOpen()) opened->keepLogOnClose();
    return opened;
  });

  if (p.isSet("password-stdin")) {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Keychain::setBackend(makeMemoryKeychainBackend());
    Keychain::save(QString::fromStdString(line), account->id);
  }

  IMAPClientOptions options;
  if (p.isSet("ca-file")) {
    options.extraCaCertificates = QSslCertificate::fromPath(p.value("ca-file"), QSsl::Pem);
    if (options.extraCaCertificates.isEmpty()) return fail("No certificate in " + p.value("ca-file") + ".");
  }

  const std::unique_ptr<MailStore> opened = opening.get();
  if (!opened->isOpen()) return fail("Cannot open " + dir + "/mail.sqlite.");
  MailStore &store = *opened;
  ToolHost host(accounts);
  AccountSync::Environment env;
  env.host = &host;
  env.store = &store;
  env.sessions = imapClientSessions(options);
  env.bodiesDirectory = dir + "/Bodies";
  env.log = [](const QString &line) { printLine(stderr, line); };
  AttachmentTextRunner attachmentText;
  attachmentText.setLog([](const QString &line) { printLine(stderr, line); });
  env.attachmentText = attachmentText;
  auto sync = std::make_unique<AccountSync>(*account, std::move(env));

  // The work runs on a thread of its own and ends with the sync object
  // destroyed there, so no loop is left waiting on a credential request to
  // this thread's event loop after it stopped.
  int status = 0;
  std::thread work;
  if (p.isSet("once")) {
    work = std::thread([&] {
      try {
        sync->syncAllFolders(AccountSync::Bodies::beside);
        // The headers are all written; the log's flush at exit begins while
        // the bodies still go in.
        store.flushLogAhead();
        sync->finishBodies();
        sync->finishAttachmentText();
        printLine(stdout, "state idle");
      } catch (const MailNetError &e) {
        status = fail(e.errorDescription());
      } catch (const std::exception &e) {
        status = fail(QString::fromUtf8(e.what()));
      }
      sync.reset();
      QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
  } else {
    sync->start();
    work = std::thread([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      sync->stop();
      sync.reset();
      QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
  }
  app.exec();
  work.join();
  return status;
}
