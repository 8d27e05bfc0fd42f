#pragma once
// The application's wiring of the engine to the account list: the engine
// follows every change of the list, and each account's synchronisation asks
// the account store for its secret.

#include "sync/sync_host.h"

namespace quirn {

class AccountStore;
class MailEngine;

// `attachmentText` reads the text of stored bodies' attachments for search;
// without one, attachments add only their names.
void connectEngineToAccounts(MailEngine &engine, AccountStore &accounts, AttachmentTextExtractor attachmentText = {});

}  // namespace quirn
