#include "engine/pending_moves.h"

#include "store/mail_store.h"

namespace quirn {

QStringList idsOf(const QList<MailMessage> &messages) {
  QStringList ids;
  ids.reserve(messages.size());
  for (const MailMessage &m : messages) ids << m.id;
  return ids;
}

namespace {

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

QMap<QString, QList<MailMessage>> byAccount(const QList<MailMessage> &messages) {
  QMap<QString, QList<MailMessage>> out;
  for (const MailMessage &m : messages) out[m.account] << m;
  return out;
}

}  // namespace

void PendingMoves::setStore(MailStore *store) {
  if (store == store_) return;
  store_ = store;
  journal_.reset();
}

PendingMoveJournal &PendingMoves::journal() {
  if (!journal_) journal_ = std::make_unique<PendingMoveJournal>(*store_);
  return *journal_;
}

void PendingMoves::hold(const QUuid &id, const Move &move, const QDateTime &now) {
  held_.insert(id, move);
  QList<PendingMoveJournal::Entry> groups;
  const auto groupsByAccount = byAccount(move.messages);
  for (auto it = groupsByAccount.begin(); it != groupsByAccount.end(); ++it)
    groups << PendingMoveJournal::Entry{id,        it.key(),  idsOf(*it), move.role,
                                        move.path, move.title, validityOf(*store_, it.key(), *it)};
  journal().record(groups, now);
}

std::optional<PendingMoves::Move> PendingMoves::take(const QUuid &id) {
  auto it = held_.find(id);
  if (it == held_.end()) return std::nullopt;
  Move move = *it;
  held_.erase(it);
  return move;
}

QMap<QUuid, PendingMoves::Move> PendingMoves::takeAll() {
  QMap<QUuid, Move> all;
  all.swap(held_);
  return all;
}

void PendingMoves::forget(const QUuid &id) { journal().forget(id); }

void PendingMoves::forget(const QUuid &id, const QString &account) { journal().forget(id, account); }

QStringList PendingMoves::resume(const std::function<bool(const QString &)> &running) {
  QStringList hidden;
  for (const PendingMoveJournal::Entry &e : journal().entries()) {
    // An account that does not run now keeps its moves for a later start;
    // hiding its rows would hide them for the whole run.
    if (!running(e.account)) continue;
    QList<MailMessage> group;
    for (const QString &id : e.ids)
      if (auto m = store_->message(id)) group << *m;
    if (group.isEmpty()) {
      journal().forget(e.move, e.account);
      continue;
    }
    // A journal of the first form recorded no UIDVALIDITY: the store's, as
    // the previous run left it, stands in.
    const QHash<QString, qint64> validity = e.validity.isEmpty() ? validityOf(*store_, e.account, group) : e.validity;
    resumed_[e.account] << Journalled{e.move, group, e.role, e.path, validity};
    hidden << idsOf(group);
  }
  return hidden;
}

QList<PendingMoves::Resumed> PendingMoves::takeResumed(const QString &account) {
  const QList<Journalled> moves = resumed_.take(account);
  resumedShown_.remove(account);
  // The first good pass may have replaced rows since they were journalled:
  // a message gone, or a folder whose UIDVALIDITY changed, where the same
  // id now names another message. Only rows that are still the ones the
  // user moved are sent, as the store has them now.
  const QHash<QString, qint64> current = folderValidity(*store_, account);
  QList<Resumed> out;
  for (const Journalled &m : moves) {
    Resumed r{m.id, {}, {}, m.messages.size(), m.role, m.path};
    for (const MailMessage &old : m.messages) {
      const std::optional<MailMessage> row = store_->message(old.id);
      const bool sameFolder = row && row->folder == old.folder;
      const bool sameValidity =
          !m.validity.contains(old.folder) || current.value(old.folder, -1) == m.validity.value(old.folder);
      if (sameFolder && sameValidity)
        r.still << *row;
      else
        r.dropped << old.id;
    }
    if (r.still.isEmpty()) journal().forget(m.id, account);
    out << r;
  }
  return out;
}

std::optional<QStringList> PendingMoves::showResumed(const QString &account) {
  if (!resumed_.contains(account) || resumedShown_.contains(account)) return std::nullopt;
  resumedShown_.insert(account);
  QStringList ids;
  for (const Journalled &m : resumed_.value(account)) ids << idsOf(m.messages);
  return ids;
}

}  // namespace quirn
