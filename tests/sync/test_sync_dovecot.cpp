// Full passes against a real Dovecot: what a first pass stores, and how
// changes made by another client reach the store on the next pass.

#include "peers/dovecot_server.h"
#include "store/mail_store.h"
#include "support/sync_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::DovecotAccount;
using test::MailSpec;
using test::SyncRig;

QDateTime daysAgo(double d) { return QDateTime::currentDateTimeUtc().addSecs(-qint64(d * 86400)); }

struct Mailbox {
  QList<MailSpec> mails;
  int inboxKept = 0;
};

// A few hundred messages across every synchronised folder and a nested
// folder with a non-ASCII name.
Mailbox populatedMailbox() {
  Mailbox box;
  auto add = [&](MailSpec m) { box.mails << m; };
  for (int i = 0; i < 150; ++i) {
    MailSpec m;
    m.from = QString("Friend %1 <friend%1@example.net>").arg(i % 30);
    m.subject = QString("Lunch plans %1").arg(i);
    m.date = daysAgo(1 + i * 0.6);
    if (i % 3 == 0) m.flags = {"\\Seen"};
    add(m);
  }
  for (int i = 0; i < 40; ++i) {
    MailSpec m;
    m.from = "Shop News <news@shop.example>";
    m.subject = QString("50% off: our biggest sale, ends tonight %1").arg(i);
    m.headers = {"List-Unsubscribe: <https://shop.example/u/1>", "List-Unsubscribe-Post: List-Unsubscribe=One-Click"};
    m.date = daysAgo(2 + i);
    add(m);
  }
  for (int i = 0; i < 20; ++i) {
    MailSpec m;
    m.from = "LinkedIn <messages-noreply@linkedin.com>";
    m.subject = QString("You appeared in %1 searches").arg(i);
    m.date = daysAgo(3 + i);
    add(m);
  }
  for (int i = 0; i < 10; ++i) {
    MailSpec m;
    m.from = "Billing <no-reply.billing@service.example>";
    m.subject = QString("Your receipt %1").arg(i);
    m.date = daysAgo(4 + i);
    add(m);
  }
  // A conversation: two replies that refer to the first message.
  MailSpec first;
  first.subject = "Trip";
  first.messageID = "<trip-1@example.net>";
  first.date = daysAgo(5);
  add(first);
  MailSpec reply = first;
  reply.messageID = "<trip-2@example.net>";
  reply.references = "<trip-1@example.net>";
  reply.subject = "Re: Trip";
  reply.date = daysAgo(4);
  add(reply);
  reply.messageID = "<trip-3@example.net>";
  reply.references = "<trip-1@example.net> <trip-2@example.net>";
  reply.date = daysAgo(3);
  add(reply);
  // Fresh unseen mail.
  for (int i = 0; i < 3; ++i) {
    MailSpec m;
    m.subject = QString("Just now %1").arg(i);
    m.body = QString("Body of fresh message %1\n").arg(i);
    m.date = QDateTime::currentDateTimeUtc().addSecs(-600 * (i + 1));
    add(m);
  }
  box.inboxKept = int(box.mails.size());
  // Older than the inbox's 120-day window.
  for (int i = 0; i < 5; ++i) {
    MailSpec m;
    m.subject = QString("Ancient %1").arg(i);
    m.date = daysAgo(200 + i);
    add(m);
  }
  for (int i = 0; i < 20; ++i) {
    MailSpec m;
    m.folder = "Sent";
    m.from = "Alice <alice@example.org>";
    m.to = "Carol <carol@example.com>, dave@example.com";
    m.cc = "Erin <erin@example.com>";
    m.subject = QString("Notes %1").arg(i);
    m.date = daysAgo(1 + i);
    m.flags = {"\\Seen"};
    add(m);
  }
  const struct {
    const char *folder;
    int count;
  } others[] = {{"Drafts", 5}, {"Archive", 30}, {"Junk", 10}, {"Trash", 10}, {"Work/Entwürfe", 5}};
  for (const auto &o : others)
    for (int i = 0; i < o.count; ++i) {
      MailSpec m;
      m.folder = o.folder;
      m.subject = QString("%1 %2").arg(o.folder).arg(i);
      m.date = daysAgo(1 + i);
      add(m);
    }
  return box;
}

class SyncAgainstDovecot : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    bool ok = false;
    server.peer({"create", "Work/Entwürfe"}, &ok);
    ASSERT_TRUE(ok);
  }
  DovecotAccount server;
};

TEST_F(SyncAgainstDovecot, FirstPassFillsTheStore) {
  const Mailbox box = populatedMailbox();
  ASSERT_TRUE(server.append(box.mails));
  SyncRig rig(server.account(), server.sessions());
  rig.sync->syncAllFolders();
  rig.sync->loadBody();

  // Folders and their roles.
  struct FolderCase {
    const char *path, *name, *role;
  };
  const FolderCase folders[] = {{"INBOX", "INBOX", "inbox"},   {"Sent", "Sent", "sent"},
                                {"Drafts", "Drafts", "drafts"}, {"Archive", "Archive", "archive"},
                                {"Junk", "Junk", "spam"},       {"Trash", "Trash", "trash"},
                                {"Work/Entw&APw-rfe", "Entwürfe", "other"}};
  for (const FolderCase &f : folders) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(rig.text("SELECT name FROM folders WHERE account='acct1' AND path=?", {f.path}), f.name);
    EXPECT_EQ(rig.text("SELECT role FROM folders WHERE account='acct1' AND path=?", {f.path}), f.role);
  }
  const auto paths = rig.sync->folderPaths();
  EXPECT_EQ(paths.value(FolderRole::spam), "Junk");
  EXPECT_EQ(paths.value(FolderRole::archive), "Archive");

  // Messages of every synchronised folder; the old inbox mail is outside the window.
  const struct {
    const char *folder;
    int count;
  } counts[] = {{"INBOX", box.inboxKept}, {"Sent", 20}, {"Drafts", 5}, {"Archive", 30}, {"Junk", 10}, {"Trash", 10}};
  for (const auto &c : counts) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder=?", {c.folder}), c.count);
  }
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject LIKE 'Ancient%'"), 0);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='Work/Entw&APw-rfe'"), 0);

  const QStringList inboxUIDs = server.peer({"uids", "INBOX"});
  ASSERT_EQ(inboxUIDs.size(), box.inboxKept + 5);
  // The highest kept UID: the old mail appended last is outside the window.
  EXPECT_EQ(rig.count("SELECT highest_uid FROM folders WHERE path='INBOX'"),
            inboxUIDs[box.inboxKept - 1].toLongLong());
  EXPECT_GT(rig.count("SELECT uidvalidity FROM folders WHERE path='INBOX'"), 0);

  // Classification: category, bulk and tab by sender.
  const struct {
    const char *like;
    int category, bulk, tab;
  } kinds[] = {{"Lunch plans%", 0, 0, 0},
               {"50% off%", 1, 1, 1},
               {"You appeared%", 1, 1, 2},
               {"Your receipt%", 1, 1, 3}};
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.like);
    const QString where = QString("folder='INBOX' AND subject LIKE '%1'").arg(k.like);
    EXPECT_EQ(rig.count("SELECT COUNT(DISTINCT category) FROM messages WHERE " + where), 1);
    EXPECT_EQ(rig.count("SELECT category FROM messages WHERE " + where), k.category);
    EXPECT_EQ(rig.count("SELECT MIN(is_bulk) FROM messages WHERE " + where), k.bulk);
    EXPECT_EQ(rig.count("SELECT MAX(tab) FROM messages WHERE " + where), k.tab);
    EXPECT_EQ(rig.count("SELECT MIN(tab) FROM messages WHERE " + where), k.tab);
  }
  // Sent mail is always important and counts its recipients as written to.
  EXPECT_EQ(rig.count("SELECT MAX(category) FROM messages WHERE folder='Sent'"), 0);
  for (const char *addr : {"carol@example.com", "dave@example.com", "erin@example.com"}) {
    SCOPED_TRACE(addr);
    EXPECT_EQ(rig.count("SELECT sent FROM contacts WHERE addr=?", {addr}), 20);
    EXPECT_EQ(rig.count("SELECT received FROM contacts WHERE addr=?", {addr}), 0);
  }
  EXPECT_GT(rig.count("SELECT received FROM contacts WHERE addr='bob@example.net'"), 0);

  // Threading by the first reference.
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE thread_id='<trip-1@example.net>'"), 3);

  // Seen flags as on the server.
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject LIKE 'Lunch plans%' AND seen=1"), 50);

  // Bodies of recent unseen inbox mail are stored and cached.
  for (int i = 0; i < 3; ++i) {
    const QString subject = QString("Just now %1").arg(i);
    SCOPED_TRACE(subject.toStdString());
    EXPECT_EQ(rig.count("SELECT body_loaded FROM messages WHERE subject=?", {subject}), 1);
    EXPECT_EQ(rig.text("SELECT snippet FROM messages WHERE subject=?", {subject}),
              QString("Body of fresh message %1").arg(i));
    const QString id = rig.text("SELECT id FROM messages WHERE subject=?", {subject});
    QFile cached(rig.sync->rawMessageURL(id));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly)) << cached.fileName().toStdString();
    EXPECT_TRUE(cached.readAll().contains("Subject: " + subject.toUtf8()));
  }

  // The one-time passes are recorded.
  for (const char *marker : {"reclassify1:acct1", "tabs1:acct1", "attachIndex1:acct1"})
    EXPECT_EQ(rig.store->kvValue(marker).value_or(""), "done") << marker;
  EXPECT_TRUE(rig.sync->firstSyncDone());

  // Another reader of the database sees the same.
  QProcess sqlite;
  sqlite.start("sqlite3", {rig.store->path(), "SELECT COUNT(*) FROM messages WHERE folder='INBOX';"});
  ASSERT_TRUE(sqlite.waitForFinished(30000));
  EXPECT_EQ(sqlite.readAllStandardOutput().trimmed().toInt(), box.inboxKept);
}

TEST_F(SyncAgainstDovecot, ChangesByAnotherClientArriveWithTheNextPass) {
  QList<MailSpec> mails;
  for (int i = 0; i < 60; ++i) {
    MailSpec m;
    m.subject = QString("Mail %1").arg(i);
    m.date = daysAgo(i);
    mails << m;
  }
  MailSpec junk;
  junk.folder = "Junk";
  junk.subject = "Spam";
  mails << junk;
  ASSERT_TRUE(server.append(mails));
  SyncRig rig(server.account(), server.sessions());
  rig.sync->syncAllFolders();
  ASSERT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 60);

  const QStringList uids = server.peer({"uids", "INBOX"});
  ASSERT_EQ(uids.size(), 60);
  bool ok = false;
  server.peer({"store", "INBOX", uids[0], "+", "\\Flagged \\Seen"}, &ok);
  ASSERT_TRUE(ok);
  server.peer({"expunge", "INBOX", uids[1]}, &ok);
  ASSERT_TRUE(ok);
  MailSpec later;
  later.subject = "Arrived later";
  ASSERT_TRUE(server.append({later}));
  const qint64 junkValidity = rig.count("SELECT uidvalidity FROM folders WHERE path='Junk'");
  // The spam's raw message is cached; the new mailbox hands its UID out again.
  const std::optional<MailMessage> spam =
      rig.store->message(rig.text("SELECT id FROM messages WHERE folder='Junk' AND subject='Spam'"));
  ASSERT_TRUE(spam);
  ASSERT_TRUE(rig.sync->fetchRawMessage(*spam).contains("Subject: Spam"));
  // A folder deleted and made again gets a new UIDVALIDITY; its old rows go.
  server.peer({"delete", "Junk"}, &ok);
  ASSERT_TRUE(ok);
  server.peer({"create", "Junk"}, &ok);
  ASSERT_TRUE(ok);
  MailSpec fresh = junk;
  fresh.subject = "New spam";
  ASSERT_TRUE(server.append({fresh}));
  // A folder that is gone from the server goes with its rows.
  server.peer({"create", "Gone"}, &ok);
  ASSERT_TRUE(ok);
  rig.sync->syncAllFolders();
  ASSERT_EQ(rig.count("SELECT COUNT(*) FROM folders WHERE path='Gone'"), 1);
  rig.store->run("INSERT INTO messages(id, account, folder, uid, subject) VALUES('acct1|Gone|1', 'acct1', 'Gone', 1, 'x')");
  {
    QFile cached(rig.sync->rawMessageURL("acct1|Gone|1"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write("Subject: x\r\n\r\nx\r\n");
  }
  server.peer({"delete", "Gone"}, &ok);
  ASSERT_TRUE(ok);

  rig.sync->syncAllFolders();
  const QString first = "acct1|INBOX|" + uids[0];
  EXPECT_EQ(rig.count("SELECT flagged FROM messages WHERE id=?", {first}), 1);
  EXPECT_EQ(rig.count("SELECT seen FROM messages WHERE id=?", {first}), 1);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE id=?", {"acct1|INBOX|" + uids[1]}), 0);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject='Arrived later'"), 1);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 60);
  EXPECT_NE(rig.count("SELECT uidvalidity FROM folders WHERE path='Junk'"), junkValidity);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='Junk' AND subject='Spam'"), 0);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='Junk' AND subject='New spam'"), 1);
  // The message now under the spam's old UID shows its own body, not the
  // cached one of the message that went.
  const std::optional<MailMessage> newSpam =
      rig.store->message(rig.text("SELECT id FROM messages WHERE folder='Junk' AND subject='New spam'"));
  ASSERT_TRUE(newSpam);
  EXPECT_EQ(newSpam->uid, spam->uid);
  const QByteArray newRaw = rig.sync->fetchRawMessage(*newSpam);
  EXPECT_TRUE(newRaw.contains("Subject: New spam")) << newRaw.left(300).constData();
  EXPECT_FALSE(QFile::exists(rig.sync->rawMessageURL("acct1|Gone|1")));
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM folders WHERE path='Gone'"), 0);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='Gone'"), 0);
}

// A message expunged on the server while it was the lowest UID of the kept
// window leaves the window with it: it must still leave the store, while the
// rows the cap pushed out and the server still has stay.
TEST_F(SyncAgainstDovecot, AMessageExpungedAtTheWindowsLowEndLeavesTheStore) {
  struct Case {
    const char *name;
    int laterCap;
    bool restarted;  // the second pass runs in a new process
  };
  const QList<Case> cases = {
      {"same window", 10, false},
      {"window narrowed by the cap", 5, false},
      {"after a restart", 5, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DovecotAccount server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QList<MailSpec> mails;
    for (int i = 0; i < 10; ++i) {
      MailSpec m;
      m.subject = QString("Mail %1").arg(i);
      m.date = daysAgo(10 - i);
      mails << m;
    }
    ASSERT_TRUE(server.append(mails));
    const QStringList uids = server.peer({"uids", "INBOX"});
    ASSERT_EQ(uids.size(), 10);
    SyncRig rig(server.account(), server.sessions());
    rig.sync->syncFolder("INBOX", FolderRole::inbox, 10, false);
    ASSERT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 10);

    bool ok = false;
    server.peer({"expunge", "INBOX", uids[0]}, &ok);
    ASSERT_TRUE(ok);
    if (c.restarted) {
      rig.sync.reset();
      AccountSync::Environment env;
      env.host = &rig.host;
      env.store = rig.store.get();
      env.sessions = server.sessions();
      env.bodiesDirectory = rig.dir + "/Bodies";
      rig.sync = std::make_unique<AccountSync>(server.account(), std::move(env));
    }
    rig.sync->syncFolder("INBOX", FolderRole::inbox, c.laterCap, false);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE id=?", {"acct1|INBOX|" + uids[0]}), 0);
    EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 9);
  }
}

// The download beside the pass picks its bodies once the inbox's and the
// sent folder's rows are stored: the same bodies as a download after the
// whole pass, sent mail among them, each with its file.
// The server hands out a reply before the message it answers (here the
// reply reached the inbox first, its parent was filed there later). The
// reply names only its parent; the parent answers a message that is not
// here. Once the parent is stored, the two are one conversation in the list,
// its counts and its thread, and stay so on the next pass.
TEST_F(SyncAgainstDovecot, AParentStoredAfterItsReplyJoinsItsConversation) {
  MailSpec reply;
  reply.subject = "Re: Venue change";
  reply.messageID = "<reply@example.org>";
  reply.headers = {"In-Reply-To: <parent@example.org>"};
  reply.date = daysAgo(0.1);
  MailSpec other;
  other.subject = "Something else";
  other.date = daysAgo(0.2);
  ASSERT_TRUE(server.append({reply, other}));
  SyncRig rig(server.account(), server.sessions());
  rig.sync->syncAllFolders();
  const QString conversations = "SELECT COUNT(DISTINCT thread_id) FROM messages WHERE folder='INBOX'";
  ASSERT_EQ(rig.count(conversations), 2);

  MailSpec parent;
  parent.subject = "Venue change";
  parent.messageID = "<parent@example.org>";
  parent.references = "<first@example.org>";
  parent.headers = {"In-Reply-To: <first@example.org>"};
  parent.date = daysAgo(0.5);
  parent.flags = {"\\Seen"};
  ASSERT_TRUE(server.append({parent}));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "the pass that stores the parent" : "the pass after it");
    rig.sync->syncAllFolders();
    ASSERT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='INBOX'"), 3);
    EXPECT_EQ(rig.count(conversations), 2);
    const QList<MailMessage> list = rig.store->threads("folder='INBOX'", {}, 10);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].subject, "Re: Venue change");
    EXPECT_EQ(list[0].threadCount, 2);
    EXPECT_EQ(list[0].threadUnread, 1);
    EXPECT_EQ(list[1].subject, "Something else");
    EXPECT_EQ(list[1].threadCount, 1);
    QStringList thread;
    for (const MailMessage &m : rig.store->thread(list[0].threadID)) thread << m.subject;
    EXPECT_EQ(thread, (QStringList{"Venue change", "Re: Venue change"}));
    EXPECT_EQ(rig.count("SELECT COUNT(DISTINCT thread_id) FROM messages WHERE folder='INBOX' AND seen=0"), 2);
  }
}

TEST_F(SyncAgainstDovecot, BodiesBesideThePassAreTheOnesAfterIt) {
  // Sent mail falls between the inbox's, so the newest 120 hold both.
  const struct {
    const char *folder;
    int count;
    double firstDay, everyDays;
  } folders[] = {{"INBOX", 110, 0, 0.1}, {"Sent", 40, 0.05, 0.2}, {"Archive", 30, 0.02, 0.1}};
  QList<MailSpec> mails;
  for (const auto &f : folders)
    for (int i = 0; i < f.count; ++i) {
      MailSpec m;
      m.folder = f.folder;
      m.subject = QString("%1 %2").arg(f.folder).arg(i);
      m.date = daysAgo(f.firstDay + f.everyDays * i);
      m.body = QString("%1 body %2\n").arg(f.folder).arg(i);
      mails << m;
    }
  ASSERT_TRUE(server.append(mails));
  const QString loaded = "SELECT id FROM messages WHERE body_loaded=1 ORDER BY id";

  SyncRig after(server.account(), server.sessions());
  after.sync->syncAllFolders();
  after.sync->loadBody();
  const QStringList expected = after.store->queryIDs(loaded);
  ASSERT_EQ(expected.size(), 120);
  ASSERT_GT(after.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1 AND folder='Sent'"), 10);

  SyncRig beside(server.account(), server.sessions());
  beside.sync->syncAllFolders(AccountSync::Bodies::beside);
  beside.sync->finishBodies();
  EXPECT_EQ(beside.store->queryIDs(loaded), expected);
  EXPECT_EQ(beside.count("SELECT COUNT(*) FROM messages"), after.count("SELECT COUNT(*) FROM messages"));
  // Each file is its own row's message: the folders share UIDs.
  for (const QString &id : beside.store->queryIDs(loaded)) {
    QFile f(beside.sync->rawMessageURL(id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << id.toStdString();
    const QStringList subject = beside.store->queryIDs("SELECT subject AS id FROM messages WHERE id=?", {id}).value(0).split(' ');
    ASSERT_EQ(subject.size(), 2) << id.toStdString();
    const QByteArray line = (subject[0] + " body " + subject[1]).toUtf8();
    const QByteArray raw = f.readAll();
    EXPECT_TRUE(raw.contains(line + '\n') || raw.contains(line + '\r')) << id.toStdString();
  }
  EXPECT_EQ(beside.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1 AND body_text LIKE '%body%'"), 120);
  // The download was taken: the next call runs one of its own, for the 30 left.
  beside.sync->finishBodies();
  EXPECT_EQ(beside.store->queryIDs(loaded).size(), 150);
}

} // namespace
} // namespace quirn
