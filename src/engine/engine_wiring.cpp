#include "engine/engine_wiring.h"

#include "accounts/account_store.h"
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"

namespace quirn {

void connectEngineToAccounts(MailEngine &engine, AccountStore &accounts) {
  engine.setAccounts(accounts.accounts());
  QObject::connect(&accounts, &AccountStore::accountsChanged, &engine,
                   [&engine, &accounts] { engine.setAccounts(accounts.accounts()); });
  auto host = std::make_shared<EngineSyncHost>(
      engine, [&accounts](const Account &account) { return accounts.credentialBlocking(account); });
  engine.setSyncFactory(accountSyncFactory(host, AccountSync::Environment{}));
}

}  // namespace quirn
