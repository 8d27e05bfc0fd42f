// Rules on new mail and the server half of message actions, checked by an
// independent client, on a full Dovecot and on one without MOVE and UIDPLUS.

#include "peers/dovecot_server.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::DovecotAccount;
using test::MailSpec;
using test::SyncRig;

// Sets just a fresh id, the field and the text to look for; callers switch on the actions they
// want. The id is new on each call, but copying a rule copies its id too.
MailRule rule(MailRule::Field field, const QString &contains) {
  MailRule r;
  r.id = QUuid::createUuid();
  r.field = field;
  r.contains = contains;
  return r;
}

// Keeps everything after the first tab of a line, so a subject that itself holds a tab stays
// whole. The list comes in the order the peer prints it, which is why tests expecting several
// subjects sort it before comparing.
QStringList subjects(DovecotAccount &server, const QString &folder) {
  QStringList out;
  for (const QString &line : server.peer({"subjects", folder})) out << line.section('\t', 1);
  return out;
}

// The first space-separated word of a line is compared with the UID as a number, and the rest is
// the flag list. A UID that is not there gives "<missing>", which contains no flag name, so a
// check for a flag fails instead of passing by accident.
QString flagsOf(DovecotAccount &server, const QString &folder, qint64 uid) {
  for (const QString &line : server.peer({"flags", folder}))
    if (line.section(' ', 0, 0).toLongLong() == uid) return line.section(' ', 1);
  return "<missing>";
}

// Reads the local store, not the server. Just the first row is taken and no order is asked for, so
// a subject should be unique in its test. Without a match the result is a default message, whose
// empty id callers can test.
MailMessage stored(SyncRig &rig, const QString &subject) {
  const QList<MailMessage> rows =
      rig.store->messagesForSQL("SELECT * FROM messages WHERE subject=?", {subject});
  return rows.isEmpty() ? MailMessage{} : rows.first();
}

// The parameter is handed to the server when the fixture is constructed, before SetUp runs.
// GoogleTest builds a new fixture for each test, so mail, flags and folders do not carry over from
// one test to the next.
class ServerChanges : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { ASSERT_TRUE(server.isRunning()) << server.error().toStdString(); }
  DovecotAccount server{GetParam()};
};

TEST_P(ServerChanges, RulesOnNewInboxMailReachTheServer) {
  // This default mail is the "Hello" that the inbox list below still expects: it arrives before
  // the rules exist and must stay where it is.
  ASSERT_TRUE(server.append({MailSpec{}}));
  SyncRig rig(server.account(), server.sessions());
  rig.sync->syncAllFolders();  // rules only see mail after the first pass

  MailRule archive = rule(MailRule::Field::from, "shop@");
  archive.archive = true;
  // The padding and capitals are deliberate: the rule must still match "Please delete me", so
  // surrounding spaces and case may not count.
  MailRule trash = rule(MailRule::Field::subject, "  DELETE me ");
  trash.trash = true;
  MailRule readStar = rule(MailRule::Field::from, "news@");
  readStar.markRead = true;
  readStar.star = true;
  // Stored without its outer spaces: the row is expected to carry "Reading".
  readStar.label = " Reading ";
  MailRule bothArchive = rule(MailRule::Field::subject, "archive and delete");
  bothArchive.archive = true;
  // Both rules match the same mail, with the archiving one first in the list. Trash has to win:
  // the mail is expected in Trash and must not show up in Archive.
  MailRule bothTrash = bothArchive;
  bothTrash.id = QUuid::createUuid();
  bothTrash.archive = false;
  bothTrash.trash = true;
  // Would send the mail "Normal" to Trash if disabled rules were applied.
  MailRule disabled = rule(MailRule::Field::any, "normal");
  disabled.trash = true;
  disabled.enabled = false;
  ASSERT_TRUE(rig.store->saveRules({archive, trash, readStar, bothArchive, bothTrash, disabled}));
  ASSERT_TRUE(rig.store->block("spam@bad.example", std::nullopt));

  auto mail = [](const QString &from, const QString &subject) {
    MailSpec m;
    m.from = from;
    m.subject = subject;
    return m;
  };
  ASSERT_TRUE(server.append({mail("Shop <shop@store.example>", "Sale"), mail("Ann <ann@example.net>", "Please delete me"),
                             mail("News <news@paper.example>", "Morning edition"),
                             mail("Ann <ann@example.net>", "Archive and delete"),
                             mail("Spammer <SPAM@bad.example>", "Buy now"), mail("Ann <ann@example.net>", "Normal")}));
  // Just the inbox is synchronised here, so the mail found in Archive and Trash below was moved
  // while this call ran.
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);

  EXPECT_EQ(subjects(server, "Archive"), QStringList{"Sale"});
  QStringList trashed = subjects(server, "Trash");
  trashed.sort();
  EXPECT_EQ(trashed, (QStringList{"Archive and delete", "Buy now", "Please delete me"}));
  QStringList inbox = subjects(server, "INBOX");
  inbox.sort();
  EXPECT_EQ(inbox, (QStringList{"Hello", "Morning edition", "Normal"}));
  const MailMessage edition = stored(rig, "Morning edition");
  const QString flags = flagsOf(server, "INBOX", edition.uid);
  EXPECT_TRUE(flags.contains("\\Seen") && flags.contains("\\Flagged")) << flags.toStdString();
  EXPECT_EQ(edition.labels, QStringList{"Reading"});
  EXPECT_TRUE(edition.seen && edition.flagged);

  // Only mail the rules left alone and unread is announced.
  const QList<MailMessage> presented = rig.host.presented();
  // Of the six new mails four left the inbox (Sale, Please delete me, Archive and delete, Buy now)
  // and a rule marked Morning edition read, which leaves one.
  ASSERT_EQ(presented.size(), 1);
  EXPECT_EQ(presented[0].subject, "Normal");
  // The three deleted are one by the trash rule, one by the pair of rules and one from the blocked
  // sender.
  EXPECT_TRUE(rig.logs().contains("rules alice@example.org: 3 deleted, 1 archived, 1 read"))
      << rig.logs().join('\n').toStdString();
  // Nothing is left in the inbox locally under a UID the server no longer has.
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 3);
}

// The steps share one mailbox, so each works on a mail of its own. Results are read back through
// the peer, because the local rows alone would not prove that the server was changed.
TEST_P(ServerChanges, MovesFlagsDeletesAndAppendsAreWhatAnotherClientSees) {
  QList<MailSpec> mails;
  for (const char *s : {"Keep", "Move me", "Flag me", "Delete me", "Someone else's"}) {
    MailSpec m;
    m.subject = s;
    mails << m;
  }
  MailSpec sent;
  sent.folder = "Sent";
  sent.subject = "Flag me too";
  mails << sent;
  ASSERT_TRUE(server.append(mails));
  SyncRig rig(server.account(), server.sessions());
  rig.sync->syncAllFolders();

  const MailMessage move = stored(rig, "Move me");
  rig.sync->moveToRole({move}, FolderRole::archive);
  EXPECT_EQ(subjects(server, "Archive"), QStringList{"Move me"});
  EXPECT_FALSE(subjects(server, "INBOX").contains("Move me"));
  // Dovecot reports COPYUID even when it does not announce UIDPLUS: the row
  // is re-keyed to the archive at once.
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject='Move me' AND folder='Archive' AND "
                      "folder_role='archive'"),
            1);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE id=?", {move.id}), 0);
  // If the re-keyed row carried another UID than the server gave the copy, this pass would bring
  // in a second row or drop the first.
  rig.sync->syncFolder("Archive", FolderRole::archive, 0, true);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject='Move me'"), 1);

  // One call with messages of two folders: a UID means something only within its folder, so the
  // flag has to be set in each separately.
  rig.sync->setServerFlag({stored(rig, "Flag me"), stored(rig, "Flag me too")}, true, "\\Flagged");
  EXPECT_TRUE(flagsOf(server, "INBOX", stored(rig, "Flag me").uid).contains("\\Flagged"));
  EXPECT_TRUE(flagsOf(server, "Sent", stored(rig, "Flag me too").uid).contains("\\Flagged"));

  // Another client's message marked \Deleted must survive our delete.
  const MailMessage other = stored(rig, "Someone else's");
  bool ok = false;
  // The mark is set directly on the server. A plain EXPUNGE removes whatever is marked \Deleted in
  // the folder, so a server without UIDPLUS would lose this mail unless the delete guards it.
  server.peer({"mark-deleted", "INBOX", QString::number(other.uid)}, &ok);
  ASSERT_TRUE(ok);
  rig.sync->deleteMessages({stored(rig, "Delete me")});
  const QStringList inbox = subjects(server, "INBOX");
  EXPECT_FALSE(inbox.contains("Delete me"));
  EXPECT_TRUE(inbox.contains("Someone else's"));
  EXPECT_TRUE(flagsOf(server, "INBOX", other.uid).contains("\\Deleted"));
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject='Delete me'"), 0);

  test::MailSpec copy;
  copy.subject = "Sent copy";
  rig.sync->appendMessage(test::buildMail(copy), FolderRole::sent, {"\\Seen"});
  EXPECT_TRUE(subjects(server, "Sent").contains("Sent copy"));

  try {
    rig.sync->moveToRole({stored(rig, "Keep")}, std::nullopt);
    ADD_FAILURE() << "moved without a destination";
  } catch (const MailNetError &e) {
    EXPECT_EQ(e.errorDescription(), "This account has no destination folder.");
  }
}

TEST_P(ServerChanges, UserTextNeverEndsACommand) {
  MailSpec quoted;
  quoted.subject = "A \"quoted\" word";
  ASSERT_TRUE(server.append({quoted}));
  bool ok = false;
  // The name is Pro"j\ects. It holds the two characters that must be escaped inside an IMAP quoted
  // string.
  const QString odd = "Pro\"j\\ects";
  server.peer({"create", odd}, &ok);
  ASSERT_TRUE(ok);
  SyncRig rig(server.account(), server.sessions());
  rig.sync->syncAllFolders();
  ASSERT_EQ(rig.count("SELECT COUNT(*) FROM folders WHERE path=?", {odd}), 1);

  rig.sync->moveToRole({stored(rig, "A \"quoted\" word")}, std::nullopt, odd);
  EXPECT_EQ(subjects(server, odd), QStringList{"A \"quoted\" word"});
  rig.sync->syncNow(odd);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder=?", {odd}), 1);
  // The move named a path and no role, and the folder has no special use, so the row's role is
  // "other".
  EXPECT_EQ(rig.text("SELECT folder_role FROM messages WHERE folder=?", {odd}), "other");

  // Search text with quotes and line breaks is one search, and the
  // connection stays usable for the next.
  for (const QString &q : {QString("\"quoted\""), QString("x\r\nA1 DELETE INBOX\r\n"), QString("back\\slash\"")}) {
    SCOPED_TRACE(q.toStdString());
    rig.sync->serverSearch(q, 40);
  }
  EXPECT_TRUE(rig.logs().filter("server search").isEmpty()) << rig.logs().join('\n').toStdString();
  // The one mail appended here was moved to the odd folder, so an empty INBOX alone is no failure.
  EXPECT_FALSE(subjects(server, "INBOX").isEmpty() && subjects(server, odd).isEmpty());
  server.peer({"uidvalidity", "INBOX"}, &ok);
  EXPECT_TRUE(ok);  // INBOX was not deleted
}

// A loopback proxy in front of the server that cuts the connection at one
// IMAP command (see cut_proxy.py).
struct CutProxy {
  QProcess process;
  // Stays 0 if the script prints no port within 30 seconds; callers must check it before
  // connecting.
  quint16 port = 0;
  QString output;
  // The rule's words follow the server's port on the script's command line. The script's first
  // line of output is the port it listens on.
  CutProxy(quint16 target, const QStringList &rule) {
    process.start(test::kPython,
                  QStringList{test::sourceDir() + "/tests/sync/cut_proxy.py", QString::number(target)} + rule);
    if (process.waitForReadyRead(30000)) port = quint16(process.readLine().trimmed().toUInt());
  }
  ~CutProxy() {
    process.kill();
    process.waitForFinished(10000);
  }
  // Output is added up across calls, so a later call still returns the earlier lines. A wait of 0
  // takes in what has arrived without blocking, and bytesAvailable covers data that is already
  // buffered.
  QString seen() {
    while (process.waitForReadyRead(0) || process.bytesAvailable() > 0) output += QString::fromUtf8(process.readAll());
    return output;
  }
};

// Without MOVE a move is UID COPY, \Deleted and an EXPUNGE that must spare
// another client's \Deleted mail. Whichever step the connection is cut
// after (the server did it, the client never heard) or before, the one retry
// on a new connection leaves one copy in the destination, nothing in the
// source, and the other client's mark where it was.
TEST(MoveWithoutMove, ACutAtAnyStepNeitherCopiesTwiceNorLosesOtherClientsMarks) {
  DovecotAccount server(true);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  // The cases follow the order of the commands: search, un-mark, copy, mark, search again,
  // expunge, mark again. Searching and +FLAGS each occur twice, so "--nth 2" picks the later one.
  const struct {
    const char *name;
    QStringList rule;
  } cases[] = {
      {"first search of deleted mail", {"--at", "UID SEARCH DELETED"}},
      {"un-marking the other client's mail", {"--at", "UID STORE \\S+ -FLAGS.*"}},
      {"the copy", {"--at", "UID COPY .*"}},
      {"marking the moved mail", {"--at", "UID STORE \\S+ \\+FLAGS.*"}},
      {"second search of deleted mail", {"--at", "UID SEARCH DELETED", "--nth", "2"}},
      {"the expunge", {"--at", "EXPUNGE"}},
      {"before the expunge", {"--at", "EXPUNGE", "--before"}},
      {"marking the other client's mail again", {"--at", "UID STORE \\S+ \\+FLAGS.*", "--nth", "2"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // One server serves the whole loop, and marked mail of earlier cases stays in the inbox. The
    // number keeps subjects and folders of different cases apart.
    const QString tag = QString::number(++n);
    const QString destination = "Moved " + tag;
    bool ok = false;
    server.peer({"create", destination}, &ok);
    ASSERT_TRUE(ok);
    QList<MailSpec> mails;
    for (const QString &subject : {"Move me A" + tag, "Move me B" + tag, "Marked by another client " + tag}) {
      MailSpec m;
      m.subject = subject;
      m.messageID = "<" + subject.simplified().replace(' ', '.') + "@example.net>";
      mails << m;
    }
    ASSERT_TRUE(server.append(mails));

    CutProxy proxy(server.server().imapPort(), c.rule);
    ASSERT_NE(proxy.port, 0);
    SyncRig rig(server.plainAccount(proxy.port), server.sessions());
    rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
    const MailMessage other = stored(rig, "Marked by another client " + tag);
    // Marked after the rig's pass, so the store has not seen the mark and the move must learn of
    // it from the server.
    server.peer({"mark-deleted", "INBOX", QString::number(other.uid)}, &ok);
    ASSERT_TRUE(ok);

    const MailMessage a = stored(rig, "Move me A" + tag), b = stored(rig, "Move me B" + tag);
    ASSERT_FALSE(a.id.isEmpty() || b.id.isEmpty());
    rig.sync->moveToRole({a, b}, std::nullopt, destination);

    const QString seen = proxy.seen();
    // Without this a pattern that matched no command would let the case pass with no cut at all.
    EXPECT_TRUE(seen.contains("cut")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("connection 2")) << seen.toStdString();
    QStringList moved = subjects(server, destination);
    moved.sort();
    // The exact list catches a repeated copy: a retry that copied both again would show four
    // subjects.
    EXPECT_EQ(moved, (QStringList{"Move me A" + tag, "Move me B" + tag}));
    const QStringList inbox = subjects(server, "INBOX");
    EXPECT_FALSE(inbox.contains("Move me A" + tag));
    EXPECT_FALSE(inbox.contains("Move me B" + tag));
    EXPECT_TRUE(inbox.contains("Marked by another client " + tag));
    EXPECT_TRUE(flagsOf(server, "INBOX", other.uid).contains("\\Deleted")) << seen.toStdString();
    // The local rows follow: each message is once in the store, in the
    // destination, once that folder is synchronised.
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX' AND subject LIKE 'Move me %'"), 0);
    rig.sync->syncNow(destination);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder=?", {destination}), 2);
    // Counted over all folders, so a row left behind elsewhere would show as a third.
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject IN (?, ?)", {a.subject, b.subject}), 2);
  }

  // The retry is cut as well: the move fails, and the marks still go back.
  SCOPED_TRACE("both attempts cut");
  bool ok = false;
  server.peer({"create", "Moved last"}, &ok);
  ASSERT_TRUE(ok);
  MailSpec move, marked;
  move.subject = "Move me last";
  move.messageID = "<move.last@example.net>";
  marked.subject = "Marked by another client last";
  ASSERT_TRUE(server.append({move, marked}));
  // Two cuts, so the expunge of the retry is hit as well as the first one.
  CutProxy proxy(server.server().imapPort(), {"--at", "EXPUNGE", "--times", "2"});
  ASSERT_NE(proxy.port, 0);
  SyncRig rig(server.plainAccount(proxy.port), server.sessions());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  const MailMessage other = stored(rig, marked.subject);
  server.peer({"mark-deleted", "INBOX", QString::number(other.uid)}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_THROW(rig.sync->moveToRole({stored(rig, move.subject)}, std::nullopt, "Moved last"), MailNetError);
  const QString seen = proxy.seen();
  // Two connections were lost to the cuts, so a third is needed to put the other client's mark
  // back.
  EXPECT_TRUE(seen.contains("connection 3")) << seen.toStdString();
  // The move is reported as failed although the copy was made; the retry must not have added a
  // second one.
  EXPECT_EQ(subjects(server, "Moved last"), QStringList{move.subject});
  EXPECT_TRUE(flagsOf(server, "INBOX", other.uid).contains("\\Deleted")) << seen.toStdString();
}

// The names end up in the test names, as in Dovecot/ServerChanges.UserTextNeverEndsACommand/Full.
INSTANTIATE_TEST_SUITE_P(Dovecot, ServerChanges, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "WithoutMoveAndUidplus" : "Full"; });

} // namespace
} // namespace quirn
