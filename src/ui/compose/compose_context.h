#pragma once
// What the compose code reaches outside itself: the accounts, the engine that
// sends and stores drafts, the store of answered messages and the raw-message
// cache. The application uses shared(); tests hand in their own.

#include "model/account.h"
#include "settings/compose_draft.h"

#include <QString>

#include <functional>
#include <optional>

class QTextDocument;

namespace quirn {

class AIClient;
class MailEngine;
class MailStore;
class RawMessageCache;

struct ComposeContext {
  // The account with that id, or none.
  std::function<std::optional<Account>(const QString &accountID)> account;
  // Every account, in the store's order (enabled or not).
  std::function<QList<Account>()> accounts;
  MailEngine *engine = nullptr;
  // The drafting and grammar help; none: the window offers them as not set up.
  AIClient *ai = nullptr;
  MailStore *store = nullptr;
  // Where sendQuickReply finds the answered message's raw form; none: the
  // quote uses the stored body.
  const RawMessageCache *rawCache = nullptr;
  // Opens a new window with that draft and body, saying why it came back:
  // how a draft whose upload failed after its window closed is not lost.
  // None: the reason goes only to the engine's toast.
  std::function<void(const ComposeDraft &draft, const QTextDocument &body, const QString &reason)> reopen;

  // The application's account store, engine, store and cache.
  static ComposeContext shared();
};

}  // namespace quirn
