#pragma once
// The moves the engine holds back for undo, and those a previous run left
// unsent, with the journal that keeps both in the database. The engine
// decides when a move goes to the server; this keeps the record of what is
// waiting and which of a resumed move's rows are still the ones moved.

#include "model/mail_records.h"
#include "store/pending_move_journal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quirn {

// The ids of the messages, in their order.
QStringList idsOf(const QList<MailMessage> &messages);

class MailStore;

class PendingMoves {
 public:
  // A move held back for undo.
  struct Move {
    QList<MailMessage> messages;
    std::optional<FolderRole> role;
    std::optional<QString> path;
    QString title;
  };

  // What is left of one resumed move of an account after its first good pass.
  struct Resumed {
    QUuid id;
    QList<MailMessage> still;  // the rows as the store has them now
    QStringList dropped;       // ids that changed on the server
    qsizetype journalled = 0;  // how many rows the move had
    std::optional<FolderRole> role;
    std::optional<QString> path;
  };

  // The store the journal is kept in; a new store starts a new journal.
  void setStore(MailStore *store);

  const QMap<QUuid, Move> &held() const { return held_; }
  // Holds the move and journals it, one entry per account.
  void hold(const QUuid &id, const Move &move, const QDateTime &now);
  // Takes a held move off (nullopt when it went already).
  std::optional<Move> take(const QUuid &id);
  QMap<QUuid, Move> takeAll();
  // The server has the move (of one account), or it was undone.
  void forget(const QUuid &id);
  void forget(const QUuid &id, const QString &account);

  // Reads the moves a previous run journalled for the accounts that run
  // now; answers the ids to hide until they are sent.
  QStringList resume(const std::function<bool(const QString &)> &running);
  bool hasResumed(const QString &account) const { return resumed_.contains(account); }
  // The account's resumed moves after its first good pass, checked against
  // the store; moves with no row left are forgotten.
  QList<Resumed> takeResumed(const QString &account);
  // The ids of the account's resumed moves, once, when its passes fail
  // before the first good one; nullopt when there are none or they were
  // shown already.
  std::optional<QStringList> showResumed(const QString &account);

 private:
  struct Journalled {
    QUuid id;
    QList<MailMessage> messages;
    std::optional<FolderRole> role;
    std::optional<QString> path;
    QHash<QString, qint64> validity;  // source folder -> UIDVALIDITY when journalled
  };

  PendingMoveJournal &journal();

  MailStore *store_ = nullptr;
  std::unique_ptr<PendingMoveJournal> journal_;
  QMap<QUuid, Move> held_;
  // Per account, waiting for the account's first good pass (its folders
  // must be known before a role resolves).
  QHash<QString, QList<Journalled>> resumed_;
  // Accounts whose resumed moves were shown again after a failed pass.
  QSet<QString> resumedShown_;
};

}  // namespace quirn
