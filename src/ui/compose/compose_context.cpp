#include "ui/compose/compose_context.h"

#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"

namespace quirn {

ComposeContext ComposeContext::shared() {
  static const RawMessageCache cache;
  ComposeContext context;
  context.account = [](const QString &id) { return AccountStore::shared().account(id); };
  context.accounts = [] { return AccountStore::shared().accounts(); };
  context.engine = &MailEngine::shared();
  context.ai = &AIClient::shared();
  context.store = &MailStore::shared();
  context.rawCache = &cache;
  return context;
}

}  // namespace quirn
