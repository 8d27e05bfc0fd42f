/*
 * Builds mail records for tests: the id also makes the subject, the role picks the folder path,
 * and the account and sender are fixed.
 */
#pragma once

#include "model/mail_records.h"

#include <QList>
#include <QString>

namespace quirn::test {

inline MailMessage message(const QString &id, FolderRole role = FolderRole::inbox,
                           MailCategory category = MailCategory::important) {
  MailMessage m;
  m.id = id;
  m.account = "acc-1";
  // Every role except `other` gets the path INBOX, so tell such messages apart by `folderRole`.
  m.folder = role == FolderRole::other ? "Projects/2026" : "INBOX";
  m.folderRole = role;
  m.category = category;
  m.subject = "Subject " + id;
  m.from = Address{QString("Sender"), "sender@example.com"};
  return m;
}

// Rows "a", "b", "c", ... in display order.
inline QList<MailMessage> rows(const QString &ids) {
  QList<MailMessage> out;
  for (QChar c : ids) out << message(QString(c));
  return out;
}

} // namespace quirn::test
