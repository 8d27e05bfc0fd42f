#pragma once
// Moves held back for undo, kept in the database from the moment they are
// made until the server has them. A quit whose server never answers, or a
// crash, leaves the rows behind, and the next start sends them.
// One row per move and account.

#include "model/mail_records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quirn {

class MailStore;

class PendingMoveJournal {
 public:
  struct Entry {
    QUuid move;
    QString account;
    QStringList ids;
    std::optional<FolderRole> role;
    std::optional<QString> path;
    QString title;
    // The UIDVALIDITY of each source folder when the move was made: after a
    // change the ids name other messages and must not be moved.
    QHash<QString, qint64> validity;
    bool operator==(const Entry &) const = default;
  };

  explicit PendingMoveJournal(MailStore &store) : store_(store) {}

  // One transaction for all groups of the move.
  void record(const QList<Entry> &groups, const QDateTime &created);
  void forget(const QUuid &move);
  void forget(const QUuid &move, const QString &account);
  // Oldest first.
  QList<Entry> entries();

 private:
  void ensureTable();
  MailStore &store_;
  bool ready_ = false;
};

}  // namespace quirn
