#pragma once
// The engine's view of an AccountSync. AccountSync's operations block, so
// each runs on a worker thread of this adapter: one lane for the changes the
// user makes (in the order they were made) and one for reading (raw messages
// and server search), so a slow body download never holds back a move.
// Results come back as futures; the engine picks them up on its own thread.

#include "engine/account_sync_handle.h"
#include "sync/account_sync.h"
#include "sync/sync_host.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace quirn {

class MailEngine;

// Reports of an account's threads, handed to the engine on its thread.
class EngineSyncHost : public SyncHost {
 public:
  using CredentialSource = std::function<QString(const Account &)>;

  // `credentials` answers on the calling worker thread; it throws
  // MailNetError::auth when there is no secret.
  EngineSyncHost(MailEngine &engine, CredentialSource credentials);
  ~EngineSyncHost() override;

  QString credential(const Account &account) override;
  void scheduleChange() override;
  void updateSyncState(const QString &accountID, const AccountSyncState &state) override;
  void presentNewMail(const QList<MailMessage> &messages) override;

 private:
  // Reports are posted to the relay, which lives on the engine's thread as
  // long as this host: a report that arrives after the engine is gone finds
  // the relay, sees no engine, and is dropped.
  QObject *relay_;
  QPointer<MailEngine> engine_;
  CredentialSource credentials_;
};

class AccountSyncAdapter : public AccountSyncHandle {
 public:
  explicit AccountSyncAdapter(std::shared_ptr<AccountSync> sync);
  // Returns at once: the lanes end on their own after their queued work, so
  // stopping an account whose server went silent never blocks the caller.
  ~AccountSyncAdapter() override;

  AccountSync &sync() { return *sync_; }

  void start() override;
  void stop() override;
  void poke() override;
  void syncNow(const QString &path) override;
  QFuture<void> moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                           std::optional<QString> path) override;
  QFuture<void> setServerFlag(const QList<MailMessage> &messages, const QString &flag, bool add) override;
  QFuture<void> setServerLabel(const QList<MailMessage> &messages, const QString &label, bool add) override;
  QFuture<void> deleteMessages(const QList<MailMessage> &messages) override;
  QFuture<QStringList> serverSearch(const QString &query, int limit) override;
  QFuture<QByteArray> fetchRawMessage(const MailMessage &message) override;
  QFuture<void> appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags) override;

  struct Lane;

 private:
  std::shared_ptr<AccountSync> sync_;
  std::shared_ptr<Lane> changes_;
  std::shared_ptr<Lane> reading_;
};

// Makes an AccountSync with `environment` (its host filled in) for each
// account the engine starts. `ended`, when given, hears the account id once
// that actor is destroyed, on whichever thread let it go: none of its
// threads can write to the store any more.
std::function<std::shared_ptr<AccountSyncHandle>(const Account &)> accountSyncFactory(
    std::shared_ptr<EngineSyncHost> host, AccountSync::Environment environment,
    std::function<void(const QString &accountID)> ended = {});

// Actors made by any accountSyncFactory that are not destroyed yet. The
// application waits for none to be left before it closes the store.
int liveAccountSyncs();

}  // namespace quirn
