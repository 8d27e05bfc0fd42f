/*
 * Makes a backup as a second computer would: a mail store and a list of one account in a fresh
 * directory go to CloudBackup under another computer name, and its result is returned.
 */
#include "foreign_backup.h"

#include "accounts/account_store.h"
#include "integration/cloud_backup.h"
#include "model/account.h"
#include "store/mail_store.h"
#include "support/test_env.h"

namespace quirn::test {

bool writeForeignBackup(const QString &markup) {
  const QString other = freshDir(QStringLiteral("other-computer"));
  MailStore store(other + "/mail.sqlite");
  AccountStore list(other + "/accounts.json");
  Account a;
  a.id = QStringLiteral("elsewhere");
  a.email = markup + QStringLiteral("@example.org");
  a.displayName = QStringLiteral("Elsewhere");
  list.append({a});
  CloudBackup backup(store, list);
  backup.setComputerName(QStringLiteral("Desk ") + markup);
  return backup.backup();
}

}  // namespace quirn::test
