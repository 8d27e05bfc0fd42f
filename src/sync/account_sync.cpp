#include "sync/account_sync.h"

#include "model/app_folder.h"
#include "model/classification.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "sync/folder_roles.h"
#include "sync/header_pipeline.h"
#include "sync/idle_loop.h"

#include <QLocale>

namespace quirn {

ImapSession::~ImapSession() = default;
SyncHost::~SyncHost() = default;

std::unique_ptr<ImapSession> makeImapClientSession(const Account &account);

AccountSync::AccountSync(const Account &account, Environment env)
    : m_account(account), m_host(env.host), m_store(env.store ? env.store : &MailStore::shared()),
      m_clock(env.clock ? env.clock : &SyncClock::system()), m_sessions(std::move(env.sessions)),
      m_attachmentText(std::move(env.attachmentText)),
      m_cache(env.bodiesDirectory.isEmpty() ? RawMessageCache::defaultDirectory() : env.bodiesDirectory),
      m_log(std::move(env.log)), m_handshake(*m_clock), m_client(std::make_unique<Conn>()),
      m_reader(std::make_unique<Conn>()) {
  // Each session is made on the thread that will use it.
  for (Conn *c : {m_client.get(), m_reader.get()}) c->worker.call([&] { c->session = makeSession(); });
}

AccountSync::~AccountSync() {
  stop();
  if (m_loopThread.joinable()) m_loopThread.join();
  if (m_idleThread.joinable()) m_idleThread.join();
  if (m_reindexThread.joinable()) m_reindexThread.join();
  for (Conn *c : {m_client.get(), m_reader.get()}) c->worker.call([&] {
    if (c->session) c->session->disconnect();
    c->session.reset();
  });
}

std::unique_ptr<ImapSession> AccountSync::makeSession() const {
  return m_sessions ? m_sessions(m_account) : makeImapClientSession(m_account);
}

void AccountSync::logLine(const QString &line) const {
  if (m_log)
    m_log(line);
  else
    log(line);
}

void AccountSync::start() {
  std::lock_guard g(m_startMutex);
  if (m_started || m_handshake.isStopped()) return;
  m_started = true;
  m_loopThread = std::thread([this] { runSyncLoop(); });
  m_idleThread = std::thread([this] { runIdleLoop(); });
}

void AccountSync::stop() {
  m_handshake.stop();
  // Abort rather than wait: a connection may sit in a read on a server that
  // never answers, or in IDLE for minutes.
  m_client->session->abort();
  m_reader->session->abort();
  std::lock_guard g(m_stateMutex);
  if (m_push) m_push->abort();
}

void AccountSync::poke() { m_handshake.poke(); }

QHash<FolderRole, QString> AccountSync::folderPaths() const {
  std::lock_guard g(m_stateMutex);
  return m_folderPaths;
}

QSet<QString> AccountSync::failedBodies() const {
  std::lock_guard g(m_stateMutex);
  return m_failedBodies;
}

bool AccountSync::isNoReplyAddress(const QString &address) { return quirn::isNoReplyAddress(address); }

MailTab AccountSync::isListDomain(const QString &address, const QString &subject, const std::optional<QString> &listID,
                                  bool hasListUnsubscribe) {
  return quirn::isListDomain(address, subject, listID, hasListUnsubscribe);
}

int AccountSync::roleLimit(FolderRole role) {
  switch (role) {
  case FolderRole::inbox:
    return 2000;
  case FolderRole::sent:
  case FolderRole::archive:
  case FolderRole::all:
    return 400;
  default:
    return 150;
  }
}

QString AccountSync::searchSinceDate(const QDate &today, FolderRole role) {
  const QDate since = today.addDays(role == FolderRole::inbox ? -120 : -60);
  return QLocale::c().toString(since, QStringLiteral("d-MMM-yyyy"));
}

// ---- Connections ------------------------------------------------------------

void AccountSync::connectSession(ImapSession &session) {
  // Never open a connection for an account that is being stopped.
  if (m_handshake.isStopped()) throw MailNetError::closed();
  const QString secret = m_host->credential(m_account);
  if (m_handshake.isStopped()) throw MailNetError::closed();
  session.connect(secret);
}

void AccountSync::withClient(Connection which, const std::function<void(ImapSession &)> &job) {
  Conn &c = conn(which);
  AsyncLock::Guard guard(c.lock);
  c.worker.call([&] {
    ImapSession &s = *c.session;
    if (!s.isConnected()) connectSession(s);
    try {
      job(s);
      return;
    } catch (const MailNetError &e) {
      if (e.kind() == MailNetError::Kind::timeout)
        s.disconnect();
      else if (e.kind() != MailNetError::Kind::closed)
        throw;
    }
    connectSession(s);
    job(s);
  });
}

void AccountSync::disconnectOnWorker(Connection which) {
  Conn &c = conn(which);
  c.worker.call([&] { c.session->disconnect(); });
}

void AccountSync::selectUnlessSelected(ImapSession &s, const QString &path) {
  if (s.selected() != path) s.select(path, false);
}

// ---- Loops ------------------------------------------------------------------

void AccountSync::runSyncLoop() {
  SyncLoop::Actions a;
  a.canQuickPass = [this] { return m_firstSyncDone.load() && folderPaths().contains(FolderRole::inbox); };
  a.quickPass = [this] { syncFolder(folderPaths().value(FolderRole::inbox), FolderRole::inbox, 0, true); };
  a.fullPass = [this] { syncAllFolders(); };
  a.afterSuccess = [this] { loadBody(); };
  a.dropConnection = [this] { disconnectOnWorker(Connection::client); };
  a.changed = [this] { m_host->scheduleChange(); };
  a.report = [this](const AccountSyncState &s) { m_host->updateSyncState(m_account.id, s); };
  a.log = [this](const QString &l) { logLine(l); };
  SyncLoop loop(m_handshake, m_account.email, a);
  loop.run();
}

void AccountSync::runIdleLoop() {
  std::unique_ptr<ImapSession> push = makeSession();
  {
    std::lock_guard g(m_stateMutex);
    m_push = push.get();
  }
  IdleLoop::Actions a;
  a.connect = [&] { connectSession(*push); };
  a.inboxPath = [this] { return folderPaths().value(FolderRole::inbox, QStringLiteral("INBOX")); };
  a.examine = [&](const QString &path) { push->select(path, true); };
  a.idle = [&](double seconds) { return push->idle(seconds); };
  a.noop = [&] { push->noop(); };
  a.disconnect = [&] { push->disconnect(); };
  a.log = [this](const QString &l) { logLine(l); };
  IdleLoop loop(m_handshake, m_account.email, a);
  loop.run();
  {
    std::lock_guard g(m_stateMutex);
    m_push = nullptr;
  }
  push->disconnect();
}

// ---- Full pass and discovery -----------------------------------------------

void AccountSync::syncAllFolders() {
  markMigrationsDoneIfNoMail();
  discoverFolders();
  static const FolderRole kOrder[] = {FolderRole::inbox,   FolderRole::sent, FolderRole::drafts,
                                      FolderRole::archive, FolderRole::spam, FolderRole::trash};
  // One pipeline for the whole pass: a folder's last rows are written while
  // the next folder is fetched. Whatever was fetched is written before the
  // pass ends, also when a folder fails.
  // Other jobs of a folder (opening it, a server search) wait for what the
  // pass still has to write of it: one writer per folder.
  auto shared = std::make_shared<HeaderPipeline>(kHeaderChunksPerWrite);
  HeaderPipeline &pipeline = *shared;
  {
    std::lock_guard g(m_stateMutex);
    m_passPipeline = shared;
  }
  struct Unpublish {
    AccountSync *self;
    ~Unpublish() {
      std::lock_guard g(self->m_stateMutex);
      self->m_passPipeline.reset();
    }
  } unpublish{this};
  for (FolderRole role : kOrder) {
    if (m_handshake.isStopped()) throw MailCancelled();
    const QHash<FolderRole, QString> paths = folderPaths();
    if (!paths.contains(role)) continue;
    syncFolderInPass(paths.value(role), role, 0, true, &pipeline);
    // Signalled once the inbox's rows are stored, ahead of the other folders.
    if (role == FolderRole::inbox) pipeline.then([this] { m_host->scheduleChange(); });
  }
  pipeline.drain();
  m_firstSyncDone = true;
  runMigrations();
  m_host->scheduleChange();
}

std::shared_ptr<HeaderPipeline> AccountSync::passPipeline() const {
  std::lock_guard g(m_stateMutex);
  return m_passPipeline;
}

void AccountSync::discoverFolders() {
  FolderDiscovery found;
  withClient(Connection::client, [&](ImapSession &s) {
    const QList<IMAPListItem> listed = s.list();
    found = discoverFolderRoles(m_account.id, listed, [&](const QString &n) { return s.decodeMailboxName(n); });
  });
  {
    // One commit for the listed folders, not one per folder.
    MailStore::Transaction t(*m_store);
    for (const MailFolder &f : found.folders) m_store->upsertFolder(f);
    if (t.began()) t.commit();
  }
  {
    std::lock_guard g(m_stateMutex);
    m_folderPaths = found.folderPaths;
  }
  const QMap<QString, QStringList> gone = m_store->deleteFolder(m_account.id, found.listedPaths);
  for (auto it = gone.begin(); it != gone.end(); ++it) m_cache.removeFolder(m_account.id, it.key(), it.value());
}

SenderFacts AccountSync::senderFacts() const {
  SenderFacts f;
  f.senderCategory = [this](const QString &a) { return m_store->senderCategory(a); };
  f.userWroteTo = [this](const QString &a) { return m_store->sentCount(a); };
  return f;
}

} // namespace quirn
