/*
 * Runs the blocking calls of an AccountSync on two worker threads and carries reports from its
 * threads back to the engine. A call on the adapter becomes a job on a lane, and onLane() turns
 * the job's result or exception into a future. In the other direction, EngineSyncHost queues each
 * report on an object living on the engine's thread. Lane threads are detached and own their lane,
 * so jobs already queued still run after the adapter is destroyed. The factory at the end ties
 * these together and counts the actors still alive.
 */
#include "engine/account_sync_adapter.h"

#include "engine/mail_engine.h"
#include "protocols/mail_net_error.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quirn {

// ---- Host ------------------------------------------------------------------

EngineSyncHost::EngineSyncHost(MailEngine &engine, CredentialSource credentials)
    : relay_(new QObject()), engine_(&engine), credentials_(std::move(credentials)) {
  relay_->moveToThread(engine.thread());
}

// The host may be released on a worker thread, while the relay must be destroyed on the thread it
// lives on.
EngineSyncHost::~EngineSyncHost() { relay_->deleteLater(); }

QString EngineSyncHost::credential(const Account &account) {
  if (!credentials_) throw MailNetError::auth(QStringLiteral("No password is stored for ") + account.email + ".");
  return credentials_(account);
}

void EngineSyncHost::scheduleChange() {
  // The guarded pointer is copied into the job and tested only when the job runs, on the engine's
  // thread.
  QMetaObject::invokeMethod(relay_, [e = engine_] { if (e) e->scheduleChange(); }, Qt::QueuedConnection);
}

void EngineSyncHost::updateSyncState(const QString &accountID, const AccountSyncState &state) {
  QMetaObject::invokeMethod(
      relay_, [e = engine_, accountID, state] { if (e) e->updateSyncState(accountID, state); }, Qt::QueuedConnection);
}

void EngineSyncHost::presentNewMail(const QList<MailMessage> &messages) {
  QMetaObject::invokeMethod(
      relay_, [e = engine_, messages] { if (e) e->services().presentNewMail(messages, std::nullopt); },
      Qt::QueuedConnection);
}

// ---- Lanes -------------------------------------------------------------------

struct AccountSyncAdapter::Lane {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  // Guarded by the mutex, like jobs.
  bool closing = false;

  static std::shared_ptr<Lane> open() {
    auto lane = std::make_shared<Lane>();
    // The thread holds its own reference, so the lane outlives the adapter until run() returns.
    std::thread([lane] { lane->run(); }).detach();
    return lane;
  }

  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> hold(mutex);
        cv.wait(hold, [this] { return closing || !jobs.empty(); });
        // Closing alone does not end the loop: with two jobs queued at close(), both still run,
        // and the next wait finds the queue empty and returns.
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Runs without the lock, so post() never waits for a slow job. The job and what it captured
      // are destroyed at the end of this pass, also unlocked.
      job();
    }
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      jobs.push_back(std::move(job));
    }
    cv.notify_one();
  }

  void close() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      closing = true;
    }
    cv.notify_one();
  }
};

namespace {

template <class T, class F>
QFuture<T> onLane(AccountSyncAdapter::Lane &lane, F fn) {
  // QPromise can only be moved, but std::function needs a callable it can copy, hence the shared
  // pointer.
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  lane.post([promise, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<T>)
        fn();
      else
        promise->addResult(fn());
    } catch (...) {
      // An exception that left the job would end the process, as nothing on the lane's thread
      // catches it. It is rethrown to whoever asks the future for its result.
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace

// ---- Adapter -----------------------------------------------------------------

AccountSyncAdapter::AccountSyncAdapter(std::shared_ptr<AccountSync> sync)
    : sync_(std::move(sync)), changes_(Lane::open()), reading_(Lane::open()) {}

AccountSyncAdapter::~AccountSyncAdapter() {
  // The actor's destructor waits for its loops, and a loop may itself be
  // waiting for the caller's thread (a credential asked of the GUI thread):
  // the last reference is always let go on a lane, never here.
  // Moved into the job, not copied: a copy kept here would be the last one
  // whenever the lane ran the job first.
  changes_->post([last = std::move(sync_)] {});
  // Must follow the post above: the queued release is still run because a closing lane empties its
  // queue first.
  changes_->close();
  reading_->close();
}

void AccountSyncAdapter::start() { sync_->start(); }

void AccountSyncAdapter::stop() {
  sync_->stop();
  // The actor's destructor waits for its loops: let the last lane job (or
  // the lane itself) be the one that waits, never the engine's thread.
  auto keep = sync_;
  changes_->post([keep] {});
}

void AccountSyncAdapter::poke() { sync_->poke(); }

void AccountSyncAdapter::syncNow(const QString &path) {
  // The job keeps its own reference, so the actor stays alive until the job is done even if the
  // adapter goes first.
  auto s = sync_;
  reading_->post([s, path] {
    // There is no future here to carry a failure, so it ends here instead of escaping the lane's
    // thread.
    try {
      s->syncNow(path);
    } catch (...) {
    }
  });
}

QFuture<void> AccountSyncAdapter::moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                                             std::optional<QString> path) {
  auto s = sync_;
  return onLane<void>(*changes_, [s, messages, role, path] { s->moveToRole(messages, role, path); });
}

QFuture<void> AccountSyncAdapter::setServerFlag(const QList<MailMessage> &messages, const QString &flag, bool add) {
  auto s = sync_;
  // AccountSync takes add before the flag, the reverse of this method's order; the label call
  // below does the same.
  return onLane<void>(*changes_, [s, messages, flag, add] { s->setServerFlag(messages, add, flag); });
}

QFuture<void> AccountSyncAdapter::setServerLabel(const QList<MailMessage> &messages, const QString &label, bool add) {
  auto s = sync_;
  return onLane<void>(*changes_, [s, messages, label, add] { s->setServerLabel(messages, add, label); });
}

QFuture<void> AccountSyncAdapter::appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags) {
  auto s = sync_;
  return onLane<void>(*changes_, [s, raw, role, flags] { s->appendMessage(raw, role, flags); });
}

QFuture<void> AccountSyncAdapter::deleteMessages(const QList<MailMessage> &messages) {
  auto s = sync_;
  return onLane<void>(*changes_, [s, messages] { s->deleteMessages(messages); });
}

QFuture<QStringList> AccountSyncAdapter::serverSearch(const QString &query, int limit) {
  auto s = sync_;
  return onLane<QStringList>(*reading_, [s, query, limit] { return s->serverSearch(query, limit); });
}

QFuture<QByteArray> AccountSyncAdapter::fetchRawMessage(const MailMessage &message) {
  auto s = sync_;
  return onLane<QByteArray>(*reading_, [s, message] { return s->fetchRawMessage(message); });
}

namespace {
// Atomic because actors are made and destroyed on different threads.
std::atomic<int> liveSyncs{0};
}  // namespace

int liveAccountSyncs() { return liveSyncs.load(); }

std::function<std::shared_ptr<AccountSyncHandle>(const Account &)> accountSyncFactory(
    std::shared_ptr<EngineSyncHost> host, AccountSync::Environment environment,
    std::function<void(const QString &)> ended) {
  return [host, environment, ended](const Account &account) mutable -> std::shared_ptr<AccountSyncHandle> {
    AccountSync::Environment env = environment;
    // A plain pointer: the deleter below captures the shared host, which keeps it valid until the
    // actor is destroyed.
    env.host = host.get();
    ++liveSyncs;
    auto sync = std::shared_ptr<AccountSync>(new AccountSync(account, env), [host, ended, id = account.id](AccountSync *s) {
      delete s;  // waits for the actor's loops
      // Counted down only after the delete has returned, so zero means that no actor's loops are
      // still running.
      --liveSyncs;
      if (ended) ended(id);
    });
    return std::make_shared<AccountSyncAdapter>(sync);
  };
}

}  // namespace quirn
