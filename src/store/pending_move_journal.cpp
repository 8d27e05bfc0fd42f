/*
 * Stores moves as rows, with the ids and the folder validities as JSON text, and rebuilds entries
 * from them. Recording, forgetting and reading each call ensureTable first, so the table is made
 * on first use and not by the store's schema. The journal only refers to the store, which must
 * outlive it.
 */
#include "store/pending_move_journal.h"

#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quirn {

namespace {

// Rows are matched by this exact text, so another format would leave those already stored out of
// reach of forget.
QString moveKey(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }

}  // namespace

void PendingMoveJournal::ensureTable() {
  // Set only once the table and its validity column are both there; after a failure the next call
  // tries again.
  if (ready_) return;
  ready_ = store_.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS pending_moves(move TEXT NOT NULL, account TEXT NOT NULL, ids TEXT NOT NULL, "
      "role TEXT, path TEXT, title TEXT, created REAL, validity TEXT, PRIMARY KEY(move, account))"));
  // Journals of the first form have no validity column; their rows read as
  // having none recorded.
  if (ready_ && !store_.queryColumn(QStringLiteral("SELECT name FROM pragma_table_info('pending_moves')"), {}, "name")
                     .contains(QStringLiteral("validity")))
    ready_ = store_.exec(QStringLiteral("ALTER TABLE pending_moves ADD COLUMN validity TEXT"));
}

void PendingMoveJournal::record(const QList<Entry> &groups, const QDateTime &created) {
  // Kept ahead of the transaction: a rollback would otherwise undo the new table while ready_
  // still said it exists.
  ensureTable();
  MailStore::Transaction tx(store_);
  for (const Entry &e : groups) {
    const QString ids = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(e.ids)).toJson(QJsonDocument::Compact));
    QJsonObject validity;
    // Written as decimal text because entries() parses a string; a JSON number would give it an
    // empty string and be dropped.
    for (auto it = e.validity.begin(); it != e.validity.end(); ++it) validity.insert(it.key(), QString::number(*it));
    // The key is move and account, so two groups of one move with the same account would leave
    // only the later one.
    store_.run(QStringLiteral("INSERT OR REPLACE INTO pending_moves(move, account, ids, role, path, title, created, "
                              "validity) VALUES(?,?,?,?,?,?,?,?)"),
               {moveKey(e.move), e.account, ids,
                e.role ? MailStore::Value(toRaw(*e.role)) : MailStore::Value(std::nullopt),
                MailStore::Value(e.path), e.title, toUnixSeconds(created),
                QString::fromUtf8(QJsonDocument(validity).toJson(QJsonDocument::Compact))});
  }
  tx.commit();
}

void PendingMoveJournal::forget(const QUuid &move) {
  ensureTable();
  store_.run(QStringLiteral("DELETE FROM pending_moves WHERE move=?"), {moveKey(move)});
}

void PendingMoveJournal::forget(const QUuid &move, const QString &account) {
  ensureTable();
  // Drops one account's part of the move; the rows of its other accounts stay.
  store_.run(QStringLiteral("DELETE FROM pending_moves WHERE move=? AND account=?"), {moveKey(move), account});
}

QList<PendingMoveJournal::Entry> PendingMoveJournal::entries() {
  ensureTable();
  return store_.query<Entry>(
      QStringLiteral("SELECT move, account, ids, role, path, title, validity FROM pending_moves ORDER BY created, move"),
      {},
      [](const MailStore::Row &r) -> std::optional<Entry> {
        Entry e;
        e.move = QUuid::fromString(r.string("move").value_or(QString()));
        e.account = r.string("account").value_or(QString());
        const QJsonDocument doc = QJsonDocument::fromJson(r.string("ids").value_or(QString()).toUtf8());
        for (const QJsonValue &v : doc.array())
          if (v.isString()) e.ids << v.toString();
        if (auto role = r.string("role")) e.role = folderRoleFromRaw(*role);
        e.path = r.string("path");
        e.title = r.string("title").value_or(QString());
        const QJsonObject validity =
            QJsonDocument::fromJson(r.string("validity").value_or(QString()).toUtf8()).object();
        // A NULL or unreadable column gives an empty object, so the entry simply has no
        // validities.
        for (auto it = validity.begin(); it != validity.end(); ++it) {
          bool ok = false;
          const qint64 v = it.value().toString().toLongLong(&ok);
          if (ok) e.validity.insert(it.key(), v);
        }
        // Such a row gives no entry but stays in the table, since reading deletes nothing.
        if (e.move.isNull() || e.ids.isEmpty()) return std::nullopt;
        return e;
      });
}

}  // namespace quirn
