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

IMAPSession::~IMAPSession() = default;
SyncHost::~SyncHost() = default;

std::unique_ptr<IMAPSession> makeIMAPClientSession(const Account &account);

AccountSync::AccountSync(const Account &account, Environment env)
    : account_(account), host_(env.host), store_(env.store ? env.store : &MailStore::shared()),
      clock_(env.clock ? env.clock : &SyncClock::system()), sessions_(std::move(env.sessions)),
      cache_(env.bodiesDirectory.isEmpty() ? RawMessageCache::defaultDirectory() : env.bodiesDirectory),
      log_(std::move(env.log)), handshake_(*clock_), client_(std::make_unique<Conn>()),
      reader_(std::make_unique<Conn>()) {
  if (env.attachmentText)
    attachmentText_ = std::make_unique<AttachmentTextQueue>(
        std::move(env.attachmentText), [store = store_](const QString &id, const QString &fullText) {
          // A message deleted or moved meanwhile has no row: nothing is written.
          store->setFullTextBody(id, fullText);
        });
  // Each session is made on the thread that will use it.
  for (Conn *c : {client_.get(), reader_.get()}) c->worker.call([&] { c->session = makeSession(); });
}

AccountSync::~AccountSync() {
  stop();
  if (loopThread_.joinable()) loopThread_.join();
  if (idleThread_.joinable()) idleThread_.join();
  if (reindexThread_.joinable()) reindexThread_.join();
  // A download a pass started beside it still uses the reading connection.
  try {
    std::future<void> started;
    {
      std::lock_guard g(stateMutex_);
      started = std::move(passBodies_);
    }
    if (started.valid()) started.get();
  } catch (...) {
  }
  dropEarlyBodies();
  for (Conn *c : {client_.get(), reader_.get()}) c->worker.call([&] {
    if (c->session) c->session->disconnect();
    c->session.reset();
  });
}

std::unique_ptr<IMAPSession> AccountSync::makeSession() const {
  return sessions_ ? sessions_(account_) : makeIMAPClientSession(account_);
}

void AccountSync::logLine(const QString &line) const {
  if (log_)
    log_(line);
  else
    log(line);
}

void AccountSync::start() {
  std::lock_guard g(startMutex_);
  if (started_ || handshake_.isStopped()) return;
  started_ = true;
  loopThread_ = std::thread([this] { runSyncLoop(); });
  idleThread_ = std::thread([this] { runIdleLoop(); });
}

void AccountSync::stop() {
  handshake_.stop();
  if (attachmentText_) attachmentText_->stop();
  // Abort rather than wait: a connection may sit in a read on a server that
  // never answers, or in IDLE for minutes.
  client_->session->abort();
  reader_->session->abort();
  std::lock_guard g(stateMutex_);
  if (push_) push_->abort();
}

void AccountSync::poke() { handshake_.poke(); }

QHash<FolderRole, QString> AccountSync::folderPaths() const {
  std::lock_guard g(stateMutex_);
  return folderPaths_;
}

QSet<QString> AccountSync::failedBodies() const {
  std::lock_guard g(stateMutex_);
  return failedBodies_;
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

void AccountSync::connectSession(IMAPSession &session) {
  // Never open a connection for an account that is being stopped.
  if (handshake_.isStopped()) throw MailNetError::closed();
  const QString secret = host_->credential(account_);
  if (handshake_.isStopped()) throw MailNetError::closed();
  session.connect(secret);
}

void AccountSync::withClient(Connection which, const std::function<void(IMAPSession &)> &job) {
  Conn &c = conn(which);
  AsyncLock::Guard guard(c.lock);
  c.worker.call([&] {
    IMAPSession &s = *c.session;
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

void AccountSync::selectUnlessSelected(IMAPSession &s, const QString &path) {
  if (s.selected() != path) s.select(path, false);
}

// ---- Loops ------------------------------------------------------------------

void AccountSync::runSyncLoop() {
  SyncLoop::Actions a;
  a.canQuickPass = [this] { return firstSyncDone_.load() && folderPaths().contains(FolderRole::inbox); };
  a.quickPass = [this] { syncFolder(folderPaths().value(FolderRole::inbox), FolderRole::inbox, 0, true); };
  a.fullPass = [this] { syncAllFolders(Bodies::beside); };
  a.afterSuccess = [this] { finishBodies(); };
  a.dropConnection = [this] { disconnectOnWorker(Connection::client); };
  a.changed = [this] { host_->scheduleChange(); };
  a.report = [this](const AccountSyncState &s) { host_->updateSyncState(account_.id, s); };
  a.log = [this](const QString &l) { logLine(l); };
  SyncLoop loop(handshake_, account_.email, a);
  loop.run();
}

void AccountSync::runIdleLoop() {
  std::unique_ptr<IMAPSession> push = makeSession();
  {
    std::lock_guard g(stateMutex_);
    push_ = push.get();
  }
  IdleLoop::Actions a;
  a.connect = [&] { connectSession(*push); };
  a.inboxPath = [this] { return folderPaths().value(FolderRole::inbox, QStringLiteral("INBOX")); };
  std::optional<IMAPSelectResult> opened;
  a.examine = [&](const QString &path) { opened = push->select(path, true); };
  // Before any pass has opened the inbox, that pass will see everything.
  a.missedChanges = [&] {
    std::lock_guard g(stateMutex_);
    return opened && lastInboxStatus_ && !(*opened == *lastInboxStatus_);
  };
  a.idle = [&](double seconds) { return push->idle(seconds); };
  a.noop = [&] { push->noop(); };
  a.disconnect = [&] { push->disconnect(); };
  a.log = [this](const QString &l) { logLine(l); };
  IdleLoop loop(handshake_, account_.email, a);
  loop.run();
  {
    std::lock_guard g(stateMutex_);
    push_ = nullptr;
  }
  push->disconnect();
}

// ---- Full pass and discovery -----------------------------------------------

void AccountSync::syncAllFolders(Bodies bodies) {
  const bool beside = bodies == Bodies::beside;
  const bool newAccount = beside && store_->hasMessages(account_.id) == std::optional<bool>(false);
  markMigrationsDoneIfNoMail();
  discoverFolders();
  std::future<void> readerSignedIn;
  static const FolderRole kOrder[] = {FolderRole::inbox,   FolderRole::sent, FolderRole::drafts,
                                      FolderRole::archive, FolderRole::spam, FolderRole::trash};
  // One pipeline for the whole pass: a folder's last rows are written while
  // the next folder is fetched. Whatever was fetched is written before the
  // pass ends, also when a folder fails.
  // Other jobs of a folder (opening it, a server search) wait for what the
  // pass still has to write of it: one writer per folder.
  auto shared = std::make_shared<HeaderPipeline>(kHeaderChunksPerWrite);
  HeaderPipeline &pipeline = *shared;
  // A new account's first bodies are fetched as soon as the inbox's and the
  // sent folder's rows are built, ahead of their writes.
  std::shared_ptr<EarlyBodies> early = newAccount ? std::make_shared<EarlyBodies>() : nullptr;
  {
    std::lock_guard g(stateMutex_);
    passPipeline_ = shared;
    earlyBodies_ = early;
  }
  struct Unpublish {
    AccountSync *self;
    ~Unpublish() {
      std::lock_guard g(self->stateMutex_);
      self->passPipeline_.reset();
      self->inboxSelected_ = nullptr;
    }
  } unpublish{this};
  // The bodies that follow a new account's inbox would wait for the reading
  // connection's TLS handshake and login: they happen as soon as the inbox's
  // SELECT counted mail, while its headers are fetched. Only after the
  // working connection signed in, so that a refused password is not tried
  // twice. A failure here is left to the download, which connects again and
  // fails its own way.
  if (newAccount) {
    std::lock_guard g(stateMutex_);
    inboxSelected_ = [this, &readerSignedIn] {
      try {
        readerSignedIn = std::async(std::launch::async, [this] {
          try {
            withClient(Connection::reader, [](IMAPSession &) {});
          } catch (...) {
          }
        });
      } catch (const std::system_error &) {
        // No thread to be had: the download signs in itself.
      }
    };
  }
  // A pass that fails after its download began waits for the download, so
  // that no download outlives its pass unseen; the failure is the pass's.
  struct BodiesOnFailure {
    AccountSync *self;
    HeaderPipeline &pipeline;
    const int unwinding = std::uncaught_exceptions();
    ~BodiesOnFailure() {
      if (std::uncaught_exceptions() <= unwinding) return;
      try {
        pipeline.drain();  // the download starts from the pipeline, or never
      } catch (...) {
      }
      try {
        std::future<void> started;
        {
          std::lock_guard g(self->stateMutex_);
          started = std::move(self->passBodies_);
        }
        if (started.valid()) started.get();
      } catch (...) {
      }
      self->dropEarlyBodies();
    }
  } bodiesOnFailure{this, pipeline};
  for (FolderRole role : kOrder) {
    if (handshake_.isStopped()) throw MailCancelled();
    const QHash<FolderRole, QString> paths = folderPaths();
    if (paths.contains(role)) {
      syncFolderInPass(paths.value(role), role, 0, true, &pipeline);
      // Signalled once the inbox's rows are stored, ahead of the other folders.
      if (role == FolderRole::inbox) pipeline.then([this] { host_->scheduleChange(); });
    }
    if (role == FolderRole::sent && early)
      pipeline.afterBuilt([this, e = early.get()] {
        std::lock_guard g(e->mutex);
        e->fetched = std::async(std::launch::async, [this, e] { fetchEarlyBodies(*e); }).share();
      });
    if (role == FolderRole::sent && beside)
      pipeline.then([this] {
        std::future<void> started = std::async(std::launch::async, [this] { loadBody(); });
        std::future<void> earlier;  // none is expected; waited for outside the lock
        std::lock_guard g(stateMutex_);
        earlier = std::exchange(passBodies_, std::move(started));
      });
  }
  pipeline.drain();
  firstSyncDone_ = true;
  runMigrations();
  host_->scheduleChange();
}

void AccountSync::finishBodies() {
  std::future<void> started;
  {
    std::lock_guard g(stateMutex_);
    started = std::move(passBodies_);
  }
  if (started.valid())
    started.get();
  else
    loadBody();
}

std::shared_ptr<AccountSync::EarlyBodies> AccountSync::passEarlyBodies() const {
  std::lock_guard g(stateMutex_);
  return earlyBodies_;
}

void AccountSync::dropEarlyBodies() {
  std::shared_ptr<EarlyBodies> early;
  {
    std::lock_guard g(stateMutex_);
    early = std::exchange(earlyBodies_, nullptr);
  }
  if (!early) return;
  std::shared_future<void> fetched;
  {
    std::lock_guard g(early->mutex);
    fetched = early->fetched;
  }
  if (fetched.valid()) fetched.wait();
}

std::shared_ptr<HeaderPipeline> AccountSync::passPipeline() const {
  std::lock_guard g(stateMutex_);
  return passPipeline_;
}

void AccountSync::discoverFolders() {
  FolderDiscovery found;
  withClient(Connection::client, [&](IMAPSession &s) {
    const QList<IMAPListItem> listed = s.list();
    found = discoverFolderRoles(account_.id, listed, [&](const QString &n) { return s.decodeMailboxName(n); });
  });
  {
    // One commit for the listed folders, not one per folder.
    MailStore::Transaction t(*store_);
    for (const MailFolder &f : found.folders) store_->upsertFolder(f);
    if (t.began()) t.commit();
  }
  {
    std::lock_guard g(stateMutex_);
    folderPaths_ = found.folderPaths;
  }
  const QMap<QString, QStringList> gone = store_->deleteFolder(account_.id, found.listedPaths);
  for (auto it = gone.begin(); it != gone.end(); ++it) cache_.removeFolder(account_.id, it.key(), it.value());
}

SenderFacts AccountSync::senderFacts() const {
  SenderFacts f;
  f.senderCategory = [this](const QString &a) { return store_->senderCategory(a); };
  f.userWroteTo = [this](const QString &a) { return store_->sentCount(a); };
  return f;
}

} // namespace quirn
