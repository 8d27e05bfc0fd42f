// Moves held back for undo, archive, trash, delete for good, and the flush at
// quit. A move is journalled in the database when it is made, so neither a
// quit whose server never answers nor a crash loses it.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "engine/pending_moves.h"
#include "model/app_folder.h"
#include "store/mail_store.h"

#include <QPromise>

namespace quirn {

namespace {

}  // namespace

void MailEngine::archive(const QList<MailMessage> &messages) {
  QList<MailMessage> kept;
  for (const MailMessage &m : messages)
    if (m.folderRole != FolderRole::archive) kept << m;
  if (kept.isEmpty()) return;
  const QString title =
      kept.size() == 1 ? QStringLiteral("Archived") : QStringLiteral("Archived %1 conversations").arg(kept.size());
  move(kept, FolderRole::archive, std::nullopt, title, QStringLiteral("archivebox"));
}

void MailEngine::trash(const QList<MailMessage> &messages) {
  QList<MailMessage> trashed, kept;
  for (const MailMessage &m : messages) (m.folderRole == FolderRole::trash ? trashed : kept) << m;
  if (!trashed.isEmpty()) deleteForever(trashed);
  if (kept.isEmpty()) return;
  const QString title =
      kept.size() == 1 ? QStringLiteral("Moved to Trash") : QStringLiteral("Moved %1 to Trash").arg(kept.size());
  move(kept, FolderRole::trash, std::nullopt, title, QStringLiteral("trash"));
}

void MailEngine::move(const QList<MailMessage> &messages, std::optional<FolderRole> role, std::optional<QString> path,
                      const QString &title, const QString &symbol) {
  const QList<MailMessage> expanded = expand(messages);
  if (expanded.isEmpty()) return;
  const QUuid id = QUuid::createUuid();
  pendingMoves().hold(id, PendingMove{expanded, role, path, title}, clock_.now());

  hide(idsOf(expanded));
  scheduleChange();
  showToast(title, symbol, true, 6);
  pushUndo(
      title, [this, id] { undoPendingMove(id); },
      [this, messages, role, path, title, symbol] { move(messages, role, path, title, symbol); });
  clock_.after(kHoldBackMs, this, [this, id] { commitPendingMove(id); });
}

void MailEngine::undoPendingMove(const QUuid &id) {
  const std::optional<PendingMove> move = pendingMoves().take(id);
  if (!move) {
    showToast(QStringLiteral("Undo isn't available any more for that change"), QStringLiteral("arrow.uturn.backward"),
              false, 3);
    return;
  }
  pendingMoves().forget(id);
  unhide(idsOf(move->messages));
  scheduleChange();
}

void MailEngine::sendMoveGroup(const QUuid &id, const QString &account, const QList<MailMessage> &group,
                               std::optional<FolderRole> role, std::optional<QString> path) {
  auto s = syncer(account);
  if (!s) return;  // stays hidden and journalled until the account runs again
  const std::weak_ptr<AccountSyncHandle> asked = s;
  whenFinished(s->moveToRole(group, role, path), this, [this, id, account, group, asked](std::exception_ptr error) {
    // The connection ended because the account was stopped (at quit, say):
    // the move may not have reached the server, so it stays journalled for
    // the account's next start instead of being dropped as failed.
    const bool stopped = error && isConnectionFailure(error) && (asked.expired() || syncer(account) != asked.lock());
    if (stopped)
      log(QStringLiteral("move kept for the next start: ") + errorText(error));
    else {
      if (error) showError(errorText(error));
      pendingMoves().forget(id, account);
    }
    unhide(idsOf(group));
    scheduleChange();
  });
}

void MailEngine::commitPendingMove(const QUuid &id) {
  const std::optional<PendingMove> move = pendingMoves().take(id);
  if (!move) return;
  const auto byAccount = groupByAccount(move->messages);
  for (auto g = byAccount.begin(); g != byAccount.end(); ++g) sendMoveGroup(id, g.key(), *g, move->role, move->path);
}

namespace {

struct FlushStep {
  QUuid id;
  QString account;
  QList<MailMessage> group;
  std::optional<FolderRole> role;
  std::optional<QString> path;
};

struct FlushRun {
  QPromise<void> promise;
  QList<FlushStep> steps;
  bool finished = false;
  void finish() {
    if (finished) return;
    finished = true;
    promise.finish();
  }
};

}  // namespace

QFuture<void> MailEngine::flushPendingMoves(int limitMs) {
  auto run = std::make_shared<FlushRun>();
  run->promise.start();
  QFuture<void> out = run->promise.future();
  const QMap<QUuid, PendingMove> taken = pendingMoves().takeAll();
  for (auto it = taken.begin(); it != taken.end(); ++it) {
    const auto byAccount = groupByAccount(it->messages);
    for (auto g = byAccount.begin(); g != byAccount.end(); ++g)
      if (syncer(g.key())) run->steps << FlushStep{it.key(), g.key(), *g, it->role, it->path};
  }
  if (run->steps.isEmpty()) {
    run->finish();
    return out;
  }
  // A server that accepts and never answers must not hold the quit: what is
  // still unsent then stays journalled for the next start.
  clock_.after(limitMs, this, [run] { run->finish(); });

  auto step = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<std::function<void(int)>> weakStep = step;
  *step = [this, run, weakStep](int index) {
    if (run->finished) return;
    if (index >= run->steps.size()) {
      run->finish();
      return;
    }
    const FlushStep &st = run->steps[index];
    auto s = syncer(st.account);
    if (!s) {
      if (auto next = weakStep.lock()) (*next)(index + 1);
      return;
    }
    auto keep = weakStep.lock();
    whenFinished(s->moveToRole(st.group, st.role, st.path), this,
                 [this, run, keep, index, id = st.id, account = st.account](std::exception_ptr error) {
                   // Failures are dropped at quit, except a lost connection:
                   // that move may never have reached the server.
                   if (!isConnectionFailure(error)) pendingMoves().forget(id, account);
                   (*keep)(index + 1);
                 });
  };
  (*step)(0);
  return out;
}

void MailEngine::resumeJournal() {
  const QStringList hidden = pendingMoves().resume([this](const QString &account) { return bool(syncer(account)); });
  if (hidden.isEmpty()) return;
  hide(hidden);
  scheduleChange();
}

void MailEngine::sendResumed(const QString &accountID) {
  bool changed = false;
  for (const PendingMoves::Resumed &m : pendingMoves().takeResumed(accountID)) {
    if (!m.dropped.isEmpty()) {
      log(QStringLiteral("earlier move: %1 of %2 messages changed on the server and stay where they are")
              .arg(m.dropped.size())
              .arg(m.journalled));
      unhide(m.dropped);
      changed = true;
    }
    if (!m.still.isEmpty()) sendMoveGroup(m.id, accountID, m.still, m.role, m.path);
  }
  if (changed) scheduleChange();
}

bool MailEngine::unhideResumed(const QString &accountID) {
  const std::optional<QStringList> ids = pendingMoves().showResumed(accountID);
  if (!ids) return false;
  // They stay journalled and are sent after a later good pass; until then
  // the rows are where the server still has them.
  unhide(*ids);
  scheduleChange();
  return true;
}

void MailEngine::showResumed(const QString &accountID, const QString &error) {
  if (unhideResumed(accountID)) showError(QStringLiteral("Earlier moves are not applied yet: ") + error);
}

void MailEngine::deleteForever(const QList<MailMessage> &messages) {
  const auto byAccount = groupByAccount(expand(messages));
  for (auto g = byAccount.begin(); g != byAccount.end(); ++g) {
    auto s = syncer(g.key());
    if (!s) continue;
    whenFinished(s->deleteMessages(*g), this, [this](std::exception_ptr error) {
      if (error) showError(errorText(error));
      scheduleChange();
    });
  }
  showToast(QStringLiteral("Deleted forever"), QStringLiteral("trash.slash"), false, 3);
}

}  // namespace quirn
