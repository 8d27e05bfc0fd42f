// The temporary table of ids hidden from every list while their move is
// held back.

#include "store/mail_store.h"

namespace quirn {

// IF NOT EXISTS keeps a table made by an earlier call on this connection, so its old rows must be
// deleted before the new ids go in.
bool MailStore::resetHiddenIDs(const QStringList &ids) {
  const bool made = exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS hidden_ids(id TEXT PRIMARY KEY)"));
  exec(QStringLiteral("DELETE FROM temp.hidden_ids"));
  if (!ids.isEmpty()) addHiddenIDs(ids);
  return made;
}

bool MailStore::addHiddenIDs(const QStringList &ids) {
  if (ids.isEmpty()) return true;
  Transaction tx(*this);
  bool ok = true;
  // run() stands left of &&, so the remaining ids are still tried after one fails; OR IGNORE lets
  // a repeated id count as success.
  for (const QString &id : ids)
    ok = run(QStringLiteral("INSERT OR IGNORE INTO temp.hidden_ids(id) VALUES(?)"), {id}) && ok;
  return tx.commit() && ok;
}

bool MailStore::removeHiddenIDs(const QStringList &ids) {
  if (ids.isEmpty()) return true;
  Transaction tx(*this);
  bool ok = true;
  for (const QString &id : ids) ok = run(QStringLiteral("DELETE FROM temp.hidden_ids WHERE id=?"), {id}) && ok;
  // commit() comes first so that the transaction ends here even when a delete failed.
  return tx.commit() && ok;
}

}  // namespace quirn
