// The folders of each account, with what the last pass of each saw.

#include "store/mail_store.h"

#include "model/app_folder.h"

namespace quirn {

MailFolder MailStore::decodeFolder(const Row &r) {
  MailFolder f;
  const QString empty(QLatin1String(""));
  f.account = r.string("account").value_or(empty);
  f.path = r.string("path").value_or(empty);
  f.name = r.string("name").value_or(empty);
  // A missing role and one that folderRoleFromRaw does not know both end as other.
  f.role = folderRoleFromRaw(r.string("role").value_or(empty)).value_or(FolderRole::other);
  // Stays optional, unlike the texts above, so a folder without a delimiter can be told from one
  // that has it.
  f.delimiter = r.string("delim");
  f.uidValidity = r.int64("uidvalidity");
  f.highestUID = r.int64("highest_uid");
  f.unread = int(r.int64("unread"));
  f.noSelect = r.int64("noselect") != 0;
  return f;
}

// The update leaves out uidvalidity and highest_uid, so refreshing a known folder keeps what
// setFolderWindow stored.
bool MailStore::upsertFolder(const MailFolder &f) {
  return run(QStringLiteral("INSERT INTO folders(account, path, name, role, delim, noselect) VALUES(?,?,?,?,?,?)\n"
                            "ON CONFLICT(account, path) DO UPDATE SET name=excluded.name, role=excluded.role, "
                            "delim=excluded.delim, noselect=excluded.noselect"),
             {f.account, f.path, f.name, toRaw(f.role), f.delimiter, f.noSelect});
}

QList<MailFolder> MailStore::folders(const std::optional<QString> &account) {
  QList<Value> args;
  if (account) args << *account;
  return queryFolders(QStringLiteral("SELECT * FROM folders WHERE ") +
                          (account ? QStringLiteral("account=?") : QStringLiteral("1=1")) +
                          QStringLiteral(" ORDER BY account, path"),
                      args);
}

// Removes the account's folders whose paths are not in kept, and returns the ids of their messages
// by path. A removed folder that held no messages still appears, with an empty list.
QMap<QString, QStringList> MailStore::deleteFolder(const QString &account, const QSet<QString> &kept) {
  QMap<QString, QStringList> removed;
  if (kept.isEmpty()) {
    // An empty folder list from a server is a failed or odd LIST, not an
    // account without folders: keep everything.
    log(QStringLiteral("store: no kept folders given for account ") + account + QStringLiteral(", nothing deleted"));
    return removed;
  }
  for (const MailFolder &f : folders(account)) {
    if (kept.contains(f.path)) continue;
    // Messages go before the folder's row: if work stops in between, the row is still listed and a
    // later call can finish the job.
    removed.insert(f.path, deleteFolderMessages(account, f.path));
    run(QStringLiteral("DELETE FROM folders WHERE account=? AND path=?"), {account, f.path});
  }
  return removed;
}

QStringList MailStore::deleteFolderMessages(const QString &account, const QString &path) {
  // Read before the deletion, since afterwards no row is left to tell the caller which messages
  // were in the folder.
  const QStringList ids = queryIDs(QStringLiteral("SELECT id FROM messages WHERE account=? AND folder=?"), {account, path});
  Transaction t(*this);
  for (const QString &id : ids) deleteMessage(id);
  t.commit();
  return ids;
}

// Both values are written together, because an IMAP UID has meaning only under its UIDVALIDITY.
// This is a plain update: without a row from upsertFolder it changes nothing.
bool MailStore::setFolderWindow(const QString &account, const QString &path, qint64 uidValidity, qint64 highestUID) {
  return run(QStringLiteral("UPDATE folders SET uidvalidity=?, highest_uid=? WHERE account=? AND path=?"),
             {uidValidity, highestUID, account, path});
}

}  // namespace quirn
