// Moves held back for undo, archive, trash, delete for good, and the flush at
// quit. A move is journalled in the database when it is made, so neither a
// quit whose server never answers nor a crash loses it.
#include "engine/account_sync_handle.h"
#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "store/mail_store.h"
#include "store/pending_move_journal.h"

#include <QPromise>

namespace quirn {

namespace {

QStringList idsOf(const QList<MailMessage> &messages) {
  QStringList ids;
  ids.reserve(messages.size());
  for (const MailMessage &m : messages) ids << m.id;
  return ids;
}

// The UIDVALIDITY the store knows for each folder of the account.
QHash<QString, qint64> folderValidity(MailStore &store, const QString &account) {
  QHash<QString, qint64> out;
  for (const MailFolder &f : store.folders(account)) out.insert(f.path, f.uidValidity);
  return out;
}

// The same, for the folders the messages are in.
QHash<QString, qint64> validityOf(MailStore &store, const QString &account, const QList<MailMessage> &messages) {
  const QHash<QString, qint64> all = folderValidity(store, account);
  QHash<QString, qint64> out;
  for (const MailMessage &m : messages)
    if (all.contains(m.folder)) out.insert(m.folder, all.value(m.folder));
  return out;
}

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
  pending_.insert(id, PendingMove{expanded, role, path, title});

  QList<PendingMoveJournal::Entry> groups;
  const auto byAccount = groupByAccount(expanded);
  for (auto it = byAccount.begin(); it != byAccount.end(); ++it)
    groups << PendingMoveJournal::Entry{id, it.key(), idsOf(*it), role, path, title, validityOf(store(), it.key(), *it)};
  journal().record(groups, clock_.now());

  hide(idsOf(expanded));
  scheduleChange();
  showToast(title, symbol, true, 6);
  pushUndo(
      title, [this, id] { undoPendingMove(id); },
      [this, messages, role, path, title, symbol] { move(messages, role, path, title, symbol); });
  clock_.after(kHoldBackMs, this, [this, id] { commitPendingMove(id); });
}

void MailEngine::undoPendingMove(const QUuid &id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) {
    showToast(QStringLiteral("Undo isn't available any more for that change"), QStringLiteral("arrow.uturn.backward"),
              false, 3);
    return;
  }
  const PendingMove move = *it;
  pending_.erase(it);
  journal().forget(id);
  unhide(idsOf(move.messages));
  scheduleChange();
}

void MailEngine::sendMoveGroup(const QUuid &id, const QString &account, const QList<MailMessage> &group,
                               std::optional<FolderRole> role, std::optional<QString> path) {
  auto s = syncer(account);
  if (!s) return;  // stays hidden and journalled until the account runs again
  whenFinished(s->moveToRole(group, role, path), this, [this, id, account, group](std::exception_ptr error) {
    if (error) showError(errorText(error));
    journal().forget(id, account);
    unhide(idsOf(group));
    scheduleChange();
  });
}

void MailEngine::commitPendingMove(const QUuid &id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  const PendingMove move = *it;
  pending_.erase(it);
  const auto byAccount = groupByAccount(move.messages);
  for (auto g = byAccount.begin(); g != byAccount.end(); ++g) sendMoveGroup(id, g.key(), *g, move.role, move.path);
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
  const QMap<QUuid, PendingMove> taken = pending_;
  pending_.clear();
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
                   if (!isConnectionFailure(error)) journal().forget(id, account);
                   (*keep)(index + 1);
                 });
  };
  (*step)(0);
  return out;
}

void MailEngine::resumeJournal() {
  bool any = false;
  for (const PendingMoveJournal::Entry &e : journal().entries()) {
    // An account that does not run now keeps its moves for a later start;
    // hiding its rows would hide them for the whole run.
    if (!syncer(e.account)) continue;
    QList<MailMessage> group;
    for (const QString &id : e.ids)
      if (auto m = store().message(id)) group << *m;
    if (group.isEmpty()) {
      journal().forget(e.move, e.account);
      continue;
    }
    // A journal of the first form recorded no UIDVALIDITY: the store's, as
    // the previous run left it, stands in.
    const QHash<QString, qint64> validity = e.validity.isEmpty() ? validityOf(store(), e.account, group) : e.validity;
    resumed_[e.account] << ResumedMove{e.move, group, e.role, e.path, validity};
    hide(idsOf(group));
    any = true;
  }
  if (any) scheduleChange();
}

void MailEngine::sendResumed(const QString &accountID) {
  const QList<ResumedMove> moves = resumed_.take(accountID);
  resumedShown_.remove(accountID);
  // The first good pass may have replaced rows since they were journalled:
  // a message gone, or a folder whose UIDVALIDITY changed, where the same
  // id now names another message. Only rows that are still the ones the
  // user moved are sent, as the store has them now.
  const QHash<QString, qint64> current = folderValidity(store(), accountID);
  bool changed = false;
  for (const ResumedMove &m : moves) {
    QList<MailMessage> still;
    QStringList dropped;
    for (const MailMessage &old : m.messages) {
      const std::optional<MailMessage> row = store().message(old.id);
      const bool sameFolder = row && row->folder == old.folder;
      const bool sameValidity =
          !m.validity.contains(old.folder) || current.value(old.folder, -1) == m.validity.value(old.folder);
      if (sameFolder && sameValidity)
        still << *row;
      else
        dropped << old.id;
    }
    if (!dropped.isEmpty()) {
      log(QStringLiteral("earlier move: %1 of %2 messages changed on the server and stay where they are")
              .arg(dropped.size())
              .arg(m.messages.size()));
      unhide(dropped);
      changed = true;
    }
    if (still.isEmpty()) {
      journal().forget(m.id, accountID);
      continue;
    }
    sendMoveGroup(m.id, accountID, still, m.role, m.path);
  }
  if (changed) scheduleChange();
}

bool MailEngine::unhideResumed(const QString &accountID) {
  if (!resumed_.contains(accountID) || resumedShown_.contains(accountID)) return false;
  resumedShown_.insert(accountID);
  // They stay journalled and are sent after a later good pass; until then
  // the rows are where the server still has them.
  for (const ResumedMove &m : resumed_.value(accountID)) unhide(idsOf(m.messages));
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
