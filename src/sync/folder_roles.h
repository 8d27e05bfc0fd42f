#pragma once

#include "model/mail_records.h"
#include "sync/imap_session.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace quirn {

// The result of reading one LIST answer: a row per listed folder, the folder
// that plays each synchronised role, and the paths the server still lists.
struct FolderDiscovery {
  QList<MailFolder> folders;
  QHash<FolderRole, QString> folderPaths;
  QSet<QString> listedPaths;
};

// The display name of a listed path: its last non-empty piece at the
// delimiter ("/" when the server sent none), decoded.
QString folderDisplayName(const IMAPListItem &folder, const std::function<QString(const QString &)> &decode);

// The role of a listed folder: inbox by path, then special-use attributes,
// then well-known names, else `other`.
FolderRole folderRoleFor(const IMAPListItem &folder, const QString &displayName);

// Assigns roles to a whole LIST answer. Among folders of one role the one
// carrying the role's own attribute wins (the last such), else the first
// listed; the inbox falls back to "INBOX" when none is listed.
FolderDiscovery discoverFolderRoles(const QString &accountID, const QList<IMAPListItem> &listed,
                                    const std::function<QString(const QString &)> &decode);

} // namespace quirn
