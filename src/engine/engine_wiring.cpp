#include "engine/engine_wiring.h"

#include "accounts/account_store.h"
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "platform/keychain_watcher.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace quirn {

namespace {

// What an account's actor was made from, without the fields that only show
// the account (its names, colour, signatures, aliases): changing those
// leaves the running synchronisation alone.
Account syncPart(Account a) {
  a.displayName.clear();
  a.nickname.reset();
  a.colorHex.clear();
  a.signatureHTML.clear();
  a.replySignatureHTML.reset();
  a.aliases.clear();
  return a;
}

// The start of the cache names of an account's messages ("|" and the
// characters the cache replaces mapped as it maps them).
QString cachePrefix(const QString &accountID) {
  QString p = accountID;
  p.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('|'), QLatin1Char('~')).replace(QLatin1Char(':'), QLatin1Char('_'));
  return p + QLatin1Char('~');
}

// Keeps the engine's running accounts in step with the account list. Lives on
// the engine's thread. An account's stored mail is erased only after its
// actor is gone, so no pass still under way writes rows back.
class AccountsFollower : public QObject {
 public:
  AccountsFollower(MailEngine &engine, AccountStore &accounts) : QObject(&engine), engine_(engine), accounts_(accounts) {
    remember();
  }

  // The factory's actors are counted per account until they are destroyed.
  void actorMade(const QString &id) { ++live_[id]; }
  void actorEnded(const QString &id) {
    if (--live_[id] > 0) return;
    live_.remove(id);
    if (erasing_.remove(id)) erase(id);
  }

  void follow() {
    engine_.setAccounts(accounts_.accounts());
    // Before the engine starts, its start() takes the list as it is then.
    if (!engine_.isStarted()) {
      remember();
      return;
    }
    QSet<QString> listed;
    for (const Account &a : accounts_.accounts()) {
      listed.insert(a.id);
      const auto made = started_.constFind(a.id);
      if (!a.enabled) {
        if (made != started_.constEnd() || engine_.syncer(a.id)) engine_.stopSync(a.id);
        started_.remove(a.id);
        continue;
      }
      const Started now{syncPart(a), accounts_.secretRevision(a.id)};
      if (made != started_.constEnd() && made->account == now.account && made->secret == now.secret) continue;
      // A new account, new connection settings or a new secret: a fresh actor
      // (its failed bodies and back-off start over too).
      engine_.stopSync(a.id);
      engine_.syncAccount(a);
      started_.insert(a.id, now);
    }
    for (auto it = started_.begin(); it != started_.end();) {
      if (listed.contains(it.key())) {
        ++it;
        continue;
      }
      engine_.stopSync(it.key());
      it = started_.erase(it);
    }
  }

  // The account store's removal step for stored mail.
  void eraseAfterStop(const QString &id) {
    engine_.stopSync(id);
    started_.remove(id);
    if (live_.value(id) > 0)
      erasing_.insert(id);
    else
      erase(id);
  }

 private:
  struct Started {
    Account account;
    quint64 secret = 0;
  };

  void remember() {
    started_.clear();
    for (const Account &a : accounts_.accounts())
      if (a.enabled) started_.insert(a.id, Started{syncPart(a), accounts_.secretRevision(a.id)});
  }

  void erase(const QString &id) {
    MailStore &store = engine_.store();
    const RawMessageCache cache;
    for (const QString &messageID : store.accountMessageIDs(id))
      cache.remove(messageID);
    // Files whose rows are gone already, and names of earlier versions. A
    // name that also starts like another listed account's is left alone.
    const QString prefix = cachePrefix(id);
    QStringList others;
    for (const Account &a : accounts_.accounts())
      if (a.id != id && cachePrefix(a.id).startsWith(prefix)) others << cachePrefix(a.id);
    QDir dir(cache.directory());
    for (const QString &name : dir.entryList({prefix + QStringLiteral("*.eml")}, QDir::Files)) {
      bool theirs = false;
      for (const QString &o : others) theirs = theirs || name.startsWith(o);
      if (!theirs) dir.remove(name);
    }
    store.deleteAccountData(id);
    engine_.scheduleChange();
  }

  MailEngine &engine_;
  AccountStore &accounts_;
  QHash<QString, Started> started_;
  QHash<QString, int> live_;
  QSet<QString> erasing_;
};

}  // namespace

void connectEngineToAccounts(MailEngine &engine, AccountStore &accounts, AttachmentTextExtractor attachmentText) {
  auto *follower = new AccountsFollower(engine, accounts);
  engine.setAccounts(accounts.accounts());
  QObject::connect(&accounts, &AccountStore::accountsChanged, follower, [follower] { follower->follow(); });
  QObject::connect(&accounts, &AccountStore::accountSaved, follower, [follower] { follower->follow(); });
  accounts.setAccountDataEraser([f = QPointer<AccountsFollower>(follower)](const QString &id) {
    if (f) f->eraseAfterStop(id);
  });

  // Accounts that failed because the keyring was locked or not running try
  // again as soon as it is back, not after their back-off.
  auto *keyring = new KeychainWatcher(QDBusConnection::sessionBus(), follower);
  QObject::connect(keyring, &KeychainWatcher::becameAvailable, &engine, [&engine] { engine.refresh(false); });

  auto host = std::make_shared<EngineSyncHost>(
      engine, [&accounts](const Account &account) { return accounts.credentialBlocking(account); });
  QPointer<AccountsFollower> weak(follower);
  AccountSync::Environment environment;
  environment.attachmentText = std::move(attachmentText);
  auto make = accountSyncFactory(host, std::move(environment), [weak](const QString &id) {
    // Heard on the thread that let the actor go; counted on the engine's
    // (the application's main thread), where the follower may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, id] {
          if (weak) weak->actorEnded(id);
        },
        Qt::QueuedConnection);
  });
  engine.setSyncFactory([weak, make](const Account &account) {
    auto handle = make(account);
    if (handle && weak) weak->actorMade(account.id);
    return handle;
  });
}

}  // namespace quirn
