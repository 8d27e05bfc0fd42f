/*
 * Turns a server's folder list into mail folder rows and a map from role to path.
 * discoverFolderRoles() takes each listed folder in turn, derives its display name, then its role
 * from the path, the attributes and last the name. Roles outside the synchronised set are kept on
 * the row but get no path in the map.
 */
#include "sync/folder_roles.h"

namespace quirn {

namespace {

struct AttributeRole {
  const char *attribute;
  FolderRole role;
};

// Searched in this order, whatever order the server lists the flags in; the keys are lower case to
// match lowerFlags().
const AttributeRole kAttributeRoles[] = {
    {"\\sent", FolderRole::sent},       {"\\drafts", FolderRole::drafts},   {"\\trash", FolderRole::trash},
    {"\\junk", FolderRole::spam},       {"\\all", FolderRole::archive},     {"\\archive", FolderRole::archive},
    {"\\flagged", FolderRole::flagged}, {"\\important", FolderRole::important},
};

struct NamedRole {
  FolderRole role;
  QStringList names;
};

const QList<NamedRole> &namedRoles() {
  static const QList<NamedRole> roles = {
      {FolderRole::sent, {"sent", "sent items", "sent messages", "sent mail"}},
      {FolderRole::drafts, {"drafts", "draft"}},
      {FolderRole::trash, {"trash", "deleted items", "deleted messages", "bin", "deleted"}},
      {FolderRole::spam, {"junk", "spam", "junk e-mail", "junk email", "bulk mail", "bulk"}},
      {FolderRole::archive, {"archive", "archives", "all mail"}},
  };
  return roles;
}

bool isSynchronisedRole(FolderRole role) {
  switch (role) {
  case FolderRole::inbox:
  case FolderRole::sent:
  case FolderRole::drafts:
  case FolderRole::archive:
  case FolderRole::trash:
  case FolderRole::spam:
    return true;
  default:
    return false;
  }
}

// The attribute with which a later folder takes a role over from an earlier one.
QString takeOverAttribute(FolderRole role) {
  if (role == FolderRole::spam) return QStringLiteral("\\junk");
  return QStringLiteral("\\") + toRaw(role);
}

QSet<QString> lowerFlags(const IMAPListItem &f) {
  QSet<QString> out;
  for (const QString &flag : f.flags) out.insert(flag.toLower());
  return out;
}

} // namespace

QString folderDisplayName(const IMAPListItem &folder, const std::function<QString(const QString &)> &decode) {
  const QString delimiter = folder.delimiter.value_or(QStringLiteral("/"));
  // An empty quoted delimiter gives nothing to split at: the whole path names it.
  QString last = folder.path;
  if (!delimiter.isEmpty()) {
    // Skipping empty parts lets "Work/" still give "Work".
    const QStringList pieces = folder.path.split(delimiter, Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) last = pieces.last();
  }
  return decode ? decode(last) : last;
}

FolderRole folderRoleFor(const IMAPListItem &folder, const QString &displayName) {
  if (folder.path.toLower() == QLatin1String("inbox")) return FolderRole::inbox;
  const QSet<QString> attrs = lowerFlags(folder);
  for (const AttributeRole &a : kAttributeRoles)
    if (attrs.contains(QLatin1String(a.attribute))) return a.role;
  // Names count only when no attribute matched, and must match whole: "Sent Items" is sent, "Sent
  // 2023" is other.
  const QString name = displayName.toLower();
  for (const NamedRole &n : namedRoles())
    if (n.names.contains(name)) return n.role;
  return FolderRole::other;
}

FolderDiscovery discoverFolderRoles(const QString &accountID, const QList<IMAPListItem> &listed,
                                    const std::function<QString(const QString &)> &decode) {
  FolderDiscovery d;
  for (const IMAPListItem &f : listed) {
    const QSet<QString> attrs = lowerFlags(f);
    const QString name = folderDisplayName(f, decode);
    const FolderRole role = folderRoleFor(f, name);
    if (isSynchronisedRole(role)) {
      // The first folder listed keeps the role unless a later one carries its attribute: "Spam",
      // matched by name, gives way to a later folder flagged \Junk, while in the reverse order the
      // flagged one stays.
      if (!d.folderPaths.contains(role) || attrs.contains(takeOverAttribute(role))) d.folderPaths[role] = f.path;
    }
    MailFolder row;
    row.account = accountID;
    row.path = f.path;
    row.name = name;
    row.role = role;
    row.delimiter = f.delimiter;
    row.noSelect = attrs.contains(QStringLiteral("\\noselect")) || attrs.contains(QStringLiteral("\\nonexistent"));
    d.folders.push_back(row);
    d.listedPaths.insert(f.path);
  }
  // The map has an inbox path even when the list was empty or named none; no folder row is added
  // for it.
  if (!d.folderPaths.contains(FolderRole::inbox)) d.folderPaths[FolderRole::inbox] = QStringLiteral("INBOX");
  return d;
}

} // namespace quirn
