// Roles and names of listed folders, and which folder wins each role.

#include "sync/folder_roles.h"

#include <gtest/gtest.h>

namespace quirn {
namespace {

// A small stand-in for modified UTF-7: the one encoded name these cases use.
QString decode(const QString &name) {
  QString out = name;
  // QString::replace changes the string it is called on, hence the copy; a name without the
  // sequence comes back unchanged.
  return out.replace("&APw-", QString::fromUtf8("ü"));
}

// An absent delimiter and an empty one are different inputs: "A/B" becomes "B" with std::nullopt
// but stays "A/B" with "".
IMAPListItem folder(const QString &path, const QStringList &flags = {}, std::optional<QString> delim = "/") {
  return {flags, delim, path};
}

TEST(FolderRoles, EachFolderGetsItsRoleAndName) {
  struct Case {
    IMAPListItem f;
    const char *name;
    FolderRole role;
  };
  // The name is the last non-empty part of the path, decoded. A trailing delimiter is skipped, so
  // "Work/Projects/" gives "Projects", while "///" has no such part and comes back whole.
  const Case cases[] = {
      {folder("INBOX"), "INBOX", FolderRole::inbox},
      {folder("inbox", {"\\Sent"}), "inbox", FolderRole::inbox},  // the path decides first
      {folder("INBOX.Sent", {}, "."), "Sent", FolderRole::sent},
      {folder("Sent Items", {"\\Drafts"}), "Sent Items", FolderRole::drafts},  // attributes before names
      {folder("[Gmail]/All Mail", {"\\HasNoChildren", "\\All"}), "All Mail", FolderRole::archive},
      {folder("[Gmail]/Starred", {"\\Flagged"}), "Starred", FolderRole::flagged},
      {folder("[Gmail]/Important", {"\\IMPORTANT"}), "Important", FolderRole::important},
      {folder("Bulk Mail"), "Bulk Mail", FolderRole::spam},
      {folder("Deleted Items"), "Deleted Items", FolderRole::trash},
      {folder("Entw&APw-rfe"), "Entwürfe", FolderRole::other},  // only the listed names are known
      {folder("Work/Projects/"), "Projects", FolderRole::other},
      {folder("///"), "///", FolderRole::other},
      {folder("A/B", {}, std::nullopt), "B", FolderRole::other},
      {folder("A/B", {}, ""), "A/B", FolderRole::other},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.f.path.toStdString());
    const QString name = folderDisplayName(c.f, decode);
    EXPECT_EQ(name, QString::fromUtf8(c.name));
    // The role is worked out from the name just computed as well as from the path and attributes:
    // "INBOX.Sent" has no attribute and is known as sent through its last part.
    EXPECT_EQ(folderRoleFor(c.f, name), c.role);
  }
}

TEST(FolderRoles, TieBreaksBetweenFoldersOfOneRole) {
  struct Case {
    const char *name;
    QList<IMAPListItem> listed;
    FolderRole role;
    QString winner;
  };
  // List order matters. A folder known by its name takes a role that is still vacant, while one
  // with the attribute also replaces the holder, so S2 follows S1. \All is weaker: it fills a
  // vacant archive role but yields to \Archive and leaves a folder named Archive in place.
  const QList<Case> cases = {
      {"attribute beats an earlier name", {folder("Sent Messages"), folder("Sent", {"\\Sent"})}, FolderRole::sent, "Sent"},
      {"the first by name stays", {folder("Sent"), folder("Sent Messages")}, FolderRole::sent, "Sent"},
      {"the last with the attribute wins", {folder("S1", {"\\Sent"}), folder("S2", {"\\Sent"})}, FolderRole::sent, "S2"},
      {"\\All does not take over from Archive",
       {folder("Archive"), folder("[Gmail]/All Mail", {"\\All"})}, FolderRole::archive, "Archive"},
      {"\\Archive takes over from \\All",
       {folder("[Gmail]/All Mail", {"\\All"}), folder("Old", {"\\Archive"})}, FolderRole::archive, "Old"},
      {"\\Junk takes the spam role over", {folder("Spam"), folder("Junk E-mail", {"\\Junk"})}, FolderRole::spam,
       "Junk E-mail"},
      {"no inbox listed", {folder("Sent", {"\\Sent"})}, FolderRole::inbox, "INBOX"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const FolderDiscovery d = discoverFolderRoles("a1", c.listed, decode);
    EXPECT_EQ(d.folderPaths.value(c.role), c.winner);
  }
}

TEST(FolderRoles, RowsKeepTheirRoleWhetherOrNotTheyWon) {
  const FolderDiscovery d = discoverFolderRoles(
      "a1", {folder("INBOX"), folder("Sent", {"\\Sent"}), folder("Sent Messages"), folder("Trash"),
             folder("[Gmail]", {"\\Noselect"}), folder("Ghost", {"\\NonExistent"})},
      decode);
  // Six folders fill three roles: inbox, sent and trash. "[Gmail]" and "Ghost" take none.
  EXPECT_EQ(d.folderPaths.size(), 3);
  EXPECT_EQ(d.folderPaths.value(FolderRole::trash), "Trash");
  // An assertion rather than an expectation, because the indexing below needs all six rows.
  ASSERT_EQ(d.folders.size(), 6);
  // "Sent Messages" lost the role to the folder with the \Sent attribute, yet its own row still
  // says sent.
  EXPECT_EQ(d.folders[2].role, FolderRole::sent);
  EXPECT_EQ(d.folders[2].account, "a1");
  EXPECT_FALSE(d.folders[0].noSelect);
  EXPECT_TRUE(d.folders[4].noSelect);
  // \NonExistent marks a row as not selectable just as \Noselect does.
  EXPECT_TRUE(d.folders[5].noSelect);
  // Folders that cannot be selected still count as listed.
  EXPECT_EQ(d.listedPaths.size(), 6);
  // Nothing listed: only the inbox fallback.
  const FolderDiscovery empty = discoverFolderRoles("a1", {}, decode);
  EXPECT_EQ(empty.folderPaths.value(FolderRole::inbox), "INBOX");
  EXPECT_TRUE(empty.folders.isEmpty());
}

} // namespace
} // namespace quirn
