#include "engine/mail_engine.h"

#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "model/app_folder.h"
#include "platform/launcher_badge.h"
#include "platform/sleep_watcher.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quirn {

MailEngine::MailEngine(EngineClock &clock, EngineServices *services, QObject *parent)
    : QObject(parent), clock_(clock), services_(services) {
  if (!services_) {
    defaultServices_ = std::make_unique<EngineServices>();
    services_ = defaultServices_.get();
  }
}

MailEngine::~MailEngine() { stopListIndexes(); }

MailEngine &MailEngine::shared() {
  static MailEngine *engine = new MailEngine();  // lives until the process ends
  return *engine;
}

void MailEngine::setServices(EngineServices *services) {
  if (services) {
    services_ = services;
  } else {
    if (!defaultServices_) defaultServices_ = std::make_unique<EngineServices>();
    services_ = defaultServices_.get();
  }
}

void MailEngine::setStore(MailStore *store) {
  stopListIndexes();
  store_ = store;
  preparedStore_ = nullptr;
  listIndexesTried_ = false;
  pendingMoves_.setStore(nullptr);
  hiddenTableReady_ = false;
}

MailStore &MailEngine::store() {
  if (!store_) store_ = &MailStore::shared();
  if (preparedStore_ != store_) prepareStore(*store_);
  return *store_;
}

namespace {

// An index the lists may name: one of the list indexes, and in the file.
}  // namespace

// This runs before the window's first frame, so the list indexes (schema.h)
// are left to makeListIndexes.
void MailEngine::prepareStore(MailStore &s) {
  preparedStore_ = &s;
  // The list and count indexes of a large store come to tens of MiB; with
  // SQLite's default 2 MiB page cache every list re-reads its pages from
  // the file. Pages are taken only as they are read, so this is a ceiling.
  s.exec(QStringLiteral("PRAGMA cache_size=-65536"));
  listIndexesMissing_ = !s.missingListIndexes().isEmpty();
}

void MailEngine::makeListIndexes() {
  MailStore &s = store();
  if (!listIndexesMissing_ || listIndexesTried_ || indexMaker_.joinable()) return;
  listIndexesTried_ = true;
  stopIndexMaker_ = false;
  // The process must not end under the helper (it logs until its last step).
  if (QCoreApplication *app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &MailEngine::stopListIndexes, Qt::UniqueConnection);
  indexMaker_ = std::thread([this, path = s.path()] {
    MailStore::makeListIndexes(path, &stopIndexMaker_);
    QMetaObject::invokeMethod(this, [this] { listIndexesMade(); }, Qt::QueuedConnection);
  });
}

void MailEngine::stopListIndexes() {
  if (!indexMaker_.joinable()) return;
  stopIndexMaker_ = true;
  indexMaker_.join();
}

void MailEngine::listIndexesMade() {
  if (indexMaker_.joinable()) indexMaker_.join();
  MailStore &s = store();
  listIndexesMissing_ = !s.missingListIndexes().isEmpty();
  // The same answers, now from the list indexes.
  scheduleChange();
}

PendingMoves &MailEngine::pendingMoves() {
  pendingMoves_.setStore(&store());
  return pendingMoves_;
}

void MailEngine::setAccounts(const QList<Account> &accounts) { accounts_ = accounts; }

void MailEngine::setBadgeBus(const QDBusConnection &bus) { badgeBus_ = bus; }
void MailEngine::setSleepBus(const QDBusConnection &bus) { sleepBus_ = bus; }

// ---- Start and tick ---------------------------------------------------------

void MailEngine::start() {
  if (started_) return;
  started_ = true;
  for (const Account &a : accounts_)
    if (a.enabled) syncAccount(a);
  resumeJournal();
  wakeSnoozed();
  badge_ = std::make_unique<LauncherBadge>(badgeBus_.value_or(QDBusConnection::sessionBus()));
  clock_.every(1000, this, [this] { tick(); });
  sleepWatcher_ = new SleepWatcher(sleepBus_.value_or(QDBusConnection::systemBus()), this);
  connect(sleepWatcher_, &SleepWatcher::woke, this, &MailEngine::onWake);
}

void MailEngine::onWake() {
  clock_.after(kWakeDelayMs, this, [this] { refresh(false); });
}

void MailEngine::tick() {
  ++tickCount_;
  processOutbox();
  if (toast_ && toast_->expires < clock_.now()) setToast(std::nullopt);
  if (tickCount_ % kDutyEveryTicks != 0) return;
  runPeriodicDuties();
}

void MailEngine::runPeriodicDuties() {
  services_->dailyBriefNotify();
  if (services_->liveSync())
    services_->restoreIfNewer();
  else
    services_->backupIfNeeded();
  services_->applyPendingSnoozes();
  wakeSnoozed();
  checkReminders();
  processMCPRequests();
}

// ---- Toast ------------------------------------------------------------------

void MailEngine::setToast(const std::optional<Toast> &toast) {
  if (toast_ == toast) return;
  toast_ = toast;
  emit toastChanged();
}

void MailEngine::showToast(const QString &text, const QString &symbol, bool undoable, int seconds) {
  Toast t;
  t.text = text;
  t.symbol = symbol;
  t.undoable = undoable;
  t.expires = clock_.now().addSecs(seconds);
  setToast(t);
}

// ---- Change notification ----------------------------------------------------

void MailEngine::scheduleChange() {
  if (changeScheduled_) return;
  changeScheduled_ = true;
  clock_.after(kChangeWindowMs, this, [this] { applyChange(); });
}

void MailEngine::applyChange() {
  changeScheduled_ = false;
  ++revision_;
  emit revisionChanged();
  updateDockBadge();
}

// ---- Sync states and refresh ------------------------------------------------

QVariantMap MailEngine::syncStatusMap() const {
  QVariantMap out;
  for (auto it = status_.begin(); it != status_.end(); ++it) {
    QVariantMap entry;
    switch (it->kind) {
      case SyncState::Kind::idle:
        entry["state"] = "idle";
        entry["date"] = it->lastSuccess;
        break;
      case SyncState::Kind::error:
        entry["state"] = "error";
        entry["error"] = it->error;
        break;
      case SyncState::Kind::syncing:
        entry["state"] = "syncing";
        break;
    }
    out.insert(it.key(), entry);
  }
  return out;
}

void MailEngine::setRefreshingSince(const std::optional<QDateTime> &since) {
  if (refreshingSince_ == since) return;
  refreshingSince_ = since;
  emit refreshingChanged();
}

void MailEngine::updateSyncState(const QString &accountID, const SyncState &state) {
  status_[accountID] = state;
  emit statusChanged();
  if (state.kind == SyncState::Kind::syncing) cycleStart_[accountID] = clock_.now();
  if (state.kind == SyncState::Kind::idle && pendingMoves_.hasResumed(accountID) && syncers_.count(accountID))
    sendResumed(accountID);
  if (state.kind == SyncState::Kind::error) showResumed(accountID, state.error);
  if (!refreshingSince_) return;
  const QDateTime since = *refreshingSince_;
  for (const auto &[id, syncer] : syncers_) {
    auto it = status_.constFind(id);
    if (it == status_.constEnd()) return;
    switch (it->kind) {
      case SyncState::Kind::syncing:
        return;
      case SyncState::Kind::error:
        break;
      case SyncState::Kind::idle: {
        auto start = cycleStart_.constFind(id);
        // The pass that just ended must have begun after the refresh was
        // asked for; half a second covers a poke that raced the pass start.
        if (start == cycleStart_.constEnd() || *start < since.addMSecs(-500)) return;
        break;
      }
    }
  }
  setRefreshingSince(std::nullopt);
}

void MailEngine::refresh(bool userInitiated) {
  if (syncers_.empty()) return;
  if (userInitiated) {
    const QDateTime since = clock_.now();
    setRefreshingSince(since);
    clock_.after(kRefreshLimitMs, this, [this, since] {
      if (refreshingSince_ == since) setRefreshingSince(std::nullopt);
    });
  }
  for (const auto &[id, syncer] : syncers_) syncer->poke();
}

void MailEngine::syncAccount(const Account &account) {
  if (syncers_.count(account.id) || !syncFactory_) return;
  addSyncer(account.id, syncFactory_(account));
}

QFuture<QByteArray> MailEngine::rawMessage(const MailMessage &message) {
  auto s = syncer(message.account);
  if (!s) return failedFuture<QByteArray>(MailNetError::server("This account is turned off."));
  auto promise = std::make_shared<QPromise<QByteArray>>();
  promise->start();
  QFuture<QByteArray> out = promise->future();
  // Only a body not stored yet changes the row; a revision for each body
  // of an opened conversation would make every view read the store again.
  const bool mayStore = !message.bodyLoaded;
  deliverTo<QByteArray>(this, s->fetchRawMessage(message), [this, promise, mayStore](QFuture<QByteArray> f) {
    try {
      f.waitForFinished();
      if (f.resultCount() == 0) throw MailNetError::closed();
      const QByteArray bytes = f.result();
      if (mayStore) scheduleChange();
      promise->addResult(bytes);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return out;
}

void MailEngine::addSyncer(const QString &accountID, std::shared_ptr<AccountSyncHandle> syncer) {
  if (syncers_.count(accountID) || !syncer) return;
  syncers_[accountID] = syncer;
  // Set directly: a starting account neither marks a pass nor ends a refresh.
  status_[accountID] = SyncState::syncing();
  emit statusChanged();
  syncer->start();
}

std::shared_ptr<AccountSyncHandle> MailEngine::syncer(const QString &accountID) const {
  auto it = syncers_.find(accountID);
  return it == syncers_.end() ? nullptr : it->second;
}

QStringList MailEngine::runningAccounts() const {
  QStringList out;
  for (const auto &[id, s] : syncers_) out << id;
  return out;
}

void MailEngine::stopSync(const QString &accountID) {
  auto it = syncers_.find(accountID);
  if (it != syncers_.end()) {
    auto stopping = it->second;
    syncers_.erase(it);
    stopping->stop();
  }
  // Moves of an earlier run wait for the account's next good pass; until it
  // runs again their rows are not hidden.
  unhideResumed(accountID);
  if (status_.remove(accountID)) emit statusChanged();
  scheduleChange();
}

void MailEngine::syncAccountNow(const QString &accountID, const QString &path) {
  if (auto s = syncer(accountID)) s->syncNow(path);
}

QStringList MailEngine::sqlQuotedList(const QSet<QString> &values) {
  QStringList out;
  out.reserve(values.size());
  for (const QString &v : values) out << "'" + QString(v).replace("'", "''") + "'";
  return out;
}

// ---- Undo and redo ----------------------------------------------------------

void MailEngine::pushUndo(const QString &title, std::function<void()> undo, std::function<void()> redo) {
  history_.record(UndoEntry{title, std::move(undo), std::move(redo)});
  emit historyChanged();
}

void MailEngine::undo() {
  std::optional<UndoEntry> step = history_.takeUndo();
  if (!step) {
    if (const auto last = outbox_.lastQueued(); last && cancelSend(*last)) return;
    services_->beep();
    return;
  }
  const UndoEntry entry = std::move(*step);
  const std::optional<Toast> before = toast_;
  entry.undo();
  // A step that could not undo (a move already sent) raised its own notice;
  // that one stays in place of the confirmation.
  const bool stepReported = toast_ && !(before && *before == *toast_);
  history_.undone(entry);
  emit historyChanged();
  if (stepReported) return;
  setToast(std::nullopt);
  showToast("Undid " + entry.title.toLower(), "arrow.uturn.backward", false, 3);
}

void MailEngine::redo() {
  std::optional<UndoEntry> step = history_.takeRedo();
  if (!step) {
    services_->beep();
    return;
  }
  const UndoEntry entry = std::move(*step);
  history_.redone(entry);
  emit historyChanged();
  entry.redo();
}

void MailEngine::showError(const QString &description) {
  log("action failed: " + description);
  showToast(description, "exclamationmark.triangle", false, 3);
}

void MailEngine::showError(const std::exception &error) {
  if (auto *net = dynamic_cast<const MailNetError *>(&error)) {
    showError(net->errorDescription());
    return;
  }
  showError(QString::fromUtf8(error.what()));
}

// ---- Outbox, reminders and queued requests ----------------------------------

// processOutbox, cancelSend, checkReminders and processMCPRequests live in
// mail_engine_outbox.cpp, mail_engine_drafts.cpp and mail_engine_mcp.cpp.

// ---- Badge ------------------------------------------------------------------

int MailEngine::unreadBadgeCount() {
  return int(count(services_->smartInbox() ? Mailbox::important() : Mailbox::allInboxes(), true));
}

void MailEngine::updateDockBadge() {
  const int unread = unreadBadgeCount();
  if (badge_) badge_->show(services_->dockBadge() && unread > 0 ? std::optional<int>(unread) : std::nullopt);
  services_->statusBarUpdate(unread);
}

std::optional<int> MailEngine::badgeShown() const { return badge_ ? badge_->shown() : std::nullopt; }

}  // namespace quirn
