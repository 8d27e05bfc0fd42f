#pragma once
// The application's wiring of the engine to the account list: the engine
// follows every change of the list, and each account's synchronisation asks
// the account store for its secret.

namespace quirn {

class AccountStore;
class MailEngine;

void connectEngineToAccounts(MailEngine &engine, AccountStore &accounts);

}  // namespace quirn
