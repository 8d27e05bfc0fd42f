// Destinations of moves and appends, and the rule walk's order of actions,
// over an in-memory server.

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "support/fake_imap.h"
#include "support/sync_fixture.h"

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::FakeIMAPServer;
using test::fakeAccount;
using test::simpleMail;
using test::SyncRig;

struct Rig {
  FakeIMAPServer server;
  std::unique_ptr<SyncRig> rig;
  explicit Rig(ProviderKind provider = ProviderKind::other) {
    server.boxes["INBOX"];
    rig = std::make_unique<SyncRig>(fakeAccount(provider), server.factory());
  }
  MailMessage message(const QString &subject) {
    const auto rows = rig->store->messagesForSQL("SELECT * FROM messages WHERE subject=?", {subject});
    return rows.isEmpty() ? MailMessage{} : rows.first();
  }
};

TEST(Moves, DestinationsAndMissingFolders) {
  Rig r;
  r.server.add("INBOX", simpleMail("one", QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  r.server.add("INBOX", simpleMail("two", QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  r.rig->sync->syncAllFolders();

  try {
    r.rig->sync->moveToRole({r.message("one")}, FolderRole::trash);
    ADD_FAILURE() << "moved to a folder that does not exist";
  } catch (const MailNetError &e) {
    EXPECT_EQ(e.errorDescription(), "This account has no trash folder.");
  }
  // Appending to a role without a folder does nothing and is no error.
  r.rig->sync->appendMessage("Subject: x\r\n\r\n", FolderRole::sent, {"\\Seen"});
  EXPECT_TRUE(r.server.commandsNamed("APPEND").isEmpty());

  // Archiving without an archive folder creates one and moves there.
  r.rig->sync->moveToRole({r.message("one")}, FolderRole::archive);
  EXPECT_EQ(r.server.commandsNamed("CREATE"), QStringList{"CREATE Archive"});
  EXPECT_EQ(r.rig->sync->folderPaths().value(FolderRole::archive), "Archive");
  EXPECT_EQ(r.rig->text("SELECT id FROM messages WHERE subject='one'"), "a1|Archive|1");
  EXPECT_EQ(r.rig->text("SELECT folder_role FROM messages WHERE subject='one'"), "archive");

  // Moving what is already there sends nothing.
  r.server.commands.clear();
  r.rig->sync->moveToRole({r.message("one")}, FolderRole::archive);
  EXPECT_TRUE(r.server.commandsNamed("MOVE").isEmpty());

  // A path that is not a known folder gives the role `other`.
  r.server.boxes["Elsewhere"];
  r.rig->sync->moveToRole({r.message("two")}, std::nullopt, QString("Elsewhere"));
  EXPECT_EQ(r.rig->text("SELECT folder_role FROM messages WHERE subject='two'"), "other");
}

// Appends made before this run has listed the folders (the first pass has
// not run, or the server was unreachable when it tried) look the folders up
// first. A draft with nowhere to go is an error; a sent copy is skipped.
TEST(Appends, FoldersAreListedFirstAndAMissingDraftsFolderIsAnError) {
  const struct {
    const char *name;
    QStringList folders;  // besides INBOX, each with its special-use attribute
    FolderRole role;
    QString appendedTo;   // empty: nothing appended
    QString error;        // empty: no error
  } cases[] = {
      {"draft, Drafts not listed yet", {"Drafts"}, FolderRole::drafts, "Drafts", ""},
      {"sent copy, Sent not listed yet", {"Sent"}, FolderRole::sent, "Sent", ""},
      {"draft, no Drafts folder", {"Sent"}, FolderRole::drafts, "", "This account has no Drafts folder."},
      {"sent copy, no Sent folder", {"Drafts"}, FolderRole::sent, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    for (const QString &f : c.folders) r.server.boxes[f].attributes = {"\\" + f};
    QString error;
    try {
      r.rig->sync->appendMessage("Subject: x\r\n\r\nbody\r\n", c.role, {"\\Seen"});
    } catch (const MailNetError &e) {
      error = e.errorDescription();
    }
    EXPECT_EQ(error, c.error);
    const QStringList appends = r.server.commandsNamed("APPEND");
    if (c.appendedTo.isEmpty()) {
      EXPECT_TRUE(appends.isEmpty()) << appends.join('\n').toStdString();
    } else {
      ASSERT_EQ(appends.size(), 1);
      EXPECT_EQ(appends[0], "APPEND " + c.appendedTo);
      std::lock_guard g(r.server.mutex);
      EXPECT_EQ(r.server.boxes[c.appendedTo].messages.size(), 1);
    }
    if (c.role == FolderRole::sent && c.appendedTo.isEmpty())
      EXPECT_FALSE(r.rig->logs().filter("append skipped").isEmpty()) << "a skipped sent copy is logged";
  }
}

TEST(Moves, FlagsOfSeveralFoldersSelectEachOnce) {
  Rig r;
  r.server.boxes["Archive"].attributes = {"\\Archive"};
  for (const char *s : {"a", "b"}) r.server.add("INBOX", simpleMail(s, QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  r.server.add("Archive", simpleMail("c", QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  r.rig->sync->syncAllFolders();
  r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);  // leaves INBOX selected
  r.server.commands.clear();
  r.rig->sync->setServerFlag({r.message("a"), r.message("c"), r.message("b")}, true, "\\Flagged");
  EXPECT_EQ(r.server.commandsNamed("SELECT"), QStringList{"SELECT Archive"});
  EXPECT_EQ(r.server.commandsNamed("STORE").size(), 2);
}

TEST(Rules, OrderOfActionsWithinOneWalk) {
  Rig r(ProviderKind::gmail);
  r.server.boxes["Trash"].attributes = {"\\Trash"};
  r.server.boxes["[Gmail]/All Mail"].attributes = {"\\All"};
  r.rig->sync->syncAllFolders();  // rules run after the first pass only

  MailRule label;
  label.id = QUuid::createUuid();
  label.field = MailRule::Field::any;
  label.contains = "report";
  label.label = "Reports";
  label.category = 7;  // outside 0 and 1: ignored
  MailRule trash;
  trash.id = QUuid::createUuid();
  trash.field = MailRule::Field::subject;
  trash.contains = "final";
  trash.trash = true;
  MailRule star;  // after the deleting rule: never reached for its messages
  star.id = QUuid::createUuid();
  star.field = MailRule::Field::any;
  star.contains = "report";
  star.star = true;
  MailRule blank;
  blank.id = QUuid::createUuid();
  blank.contains = "  \n";
  blank.trash = true;
  ASSERT_TRUE(r.rig->store->saveRules({label, trash, star, blank}));

  for (const char *s : {"final report", "weekly report", "hello"})
    r.server.add("INBOX", simpleMail(s, QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  r.rig->sync->syncFolder("INBOX", FolderRole::inbox, 0, true);

  const MailMessage weekly = r.message("weekly report");
  EXPECT_EQ(weekly.labels, QStringList{"Reports"});
  EXPECT_TRUE(weekly.flagged);
  EXPECT_EQ(weekly.category, MailCategory::important);
  EXPECT_EQ(r.rig->count("SELECT COUNT(*) FROM messages WHERE subject='final report' AND folder='Trash'"), 1);
  EXPECT_EQ(r.rig->count("SELECT flagged FROM messages WHERE subject='final report'"), 0);
  // Each labelled match adds its label on the Gmail server at once.
  EXPECT_EQ(r.server.commandsNamed("LABELS"), (QStringList{"LABELS + Reports", "LABELS + Reports"}));
  QStringList announced;
  for (const MailMessage &m : r.rig->host.presented()) announced << m.subject;
  announced.sort();
  EXPECT_EQ(announced, (QStringList{"hello", "weekly report"}));
  EXPECT_TRUE(r.rig->logs().contains("rules alice@example.org: 1 deleted, 0 archived, 0 read"));
}

} // namespace
} // namespace quirn
