// One-time migrations with their markers, body storage and the background
// body download, and server search, over an in-memory server.

#include "protocols/mail_net_error.h"
#include "store/mail_store.h"
#include "support/fake_imap.h"
#include "support/sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace quirn {
namespace {

using test::FakeIMAPServer;
using test::fakeAccount;
using test::simpleMail;
using test::SyncRig;

MailMessage row(const QString &id, const QString &from, FolderRole role = FolderRole::inbox) {
  MailMessage m;
  m.id = id;
  m.account = "a1";
  m.folder = role == FolderRole::inbox ? "INBOX" : "Archive";
  m.uid = id.section('|', 2).toLongLong();
  m.from.email = from;
  m.folderRole = role;
  m.date = QDateTime::currentDateTimeUtc();
  return m;
}

// Files this process holds open in dir that have no name there.
int unnamedFilesIn(const QString &dir) {
  int n = 0;
  for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t len = ::readlink(QFile::encodeName(fd.absoluteFilePath()).constData(), target, sizeof target - 1);
    if (len <= 0) continue;
    const QString path = QString::fromUtf8(target, len);
    if (path.startsWith(dir + "/") && path.endsWith(" (deleted)")) ++n;
  }
  return n;
}

TEST(Migrations, OldRowsAreReclassifiedOnceAndTheMarkerFollowsSuccess) {
  FakeIMAPServer server;
  SyncRig rig(fakeAccount(), server.factory());
  MailStore &store = *rig.store;
  ASSERT_TRUE(store.upsertMessages(row("a1|INBOX|1", "noreply@shop.example")));
  ASSERT_TRUE(store.upsertMessages(row("a1|INBOX|2", "noreply@friend.example")));
  ASSERT_TRUE(store.upsertMessages(row("a1|INBOX|3", "alerts@ruled.example")));
  ASSERT_TRUE(store.upsertMessages(row("a1|INBOX|4", "ann@example.net")));
  ASSERT_TRUE(store.upsertMessages(row("a1|Archive|5", "noreply@shop.example", FolderRole::archive)));
  store.run("UPDATE messages SET is_bulk=1, tab=0 WHERE id='a1|Archive|5'");
  store.setSenderRule("alerts@ruled.example", MailCategory::important);
  store.run("INSERT INTO contacts(addr, name, received, sent, last) VALUES('noreply@friend.example', '', 0, 1, 0)");

  // A failing statement keeps the marker unwritten, so the migration runs again.
  ASSERT_TRUE(store.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF is_bulk ON messages BEGIN "
                         "SELECT RAISE(ABORT, 'refused'); END"));
  rig.sync->runMigrations();
  EXPECT_FALSE(store.kvValue("reclassify1:a1"));
  EXPECT_EQ(rig.count("SELECT is_bulk FROM messages WHERE id='a1|INBOX|1'"), 0);
  EXPECT_EQ(store.kvValue("tabs1:a1").value_or(""), "done");  // its own statements succeeded

  ASSERT_TRUE(store.exec("DROP TRIGGER refuse"));
  store.run("DELETE FROM kv WHERE key='tabs1:a1'");
  rig.sync->runMigrations();
  EXPECT_EQ(store.kvValue("reclassify1:a1").value_or(""), "done");
  const struct {
    const char *id;
    int bulk, category, tab;
  } expected[] = {{"a1|INBOX|1", 1, 1, 3},    // demoted, then given a tab in the same run
                  {"a1|INBOX|2", 0, 0, 0},    // the user wrote to this sender
                  {"a1|INBOX|3", 0, 0, 0},    // a sender rule
                  {"a1|INBOX|4", 0, 0, 0},    // a person
                  {"a1|Archive|5", 1, 0, 0}}; // not inbox mail
  for (const auto &e : expected) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(rig.count("SELECT is_bulk FROM messages WHERE id=?", {e.id}), e.bulk);
    EXPECT_EQ(rig.count("SELECT category FROM messages WHERE id=?", {e.id}), e.category);
    EXPECT_EQ(rig.count("SELECT tab FROM messages WHERE id=?", {e.id}), e.tab);
  }
  // A marker of any value counts as done.
  store.run("UPDATE messages SET is_bulk=0 WHERE id='a1|INBOX|1'");
  store.run("UPDATE kv SET value='yes' WHERE key='reclassify1:a1'");
  rig.sync->runMigrations();
  EXPECT_EQ(rig.count("SELECT is_bulk FROM messages WHERE id='a1|INBOX|1'"), 0);
  EXPECT_EQ(store.kvValue("attachIndex1:a1").value_or(""), "done");
}

// An account with no stored mail has nothing to migrate: its markers are
// there before the first folder is opened. Stored mail still meets the
// migrations after the pass, and so does a Gmail inbox's bulk mail that
// Gmail's tab search left without a tab.
TEST(Migrations, FirstPassOfAnAccountWithoutMailRecordsThemUpFront) {
  const struct {
    const char *name;
    ProviderKind provider;
    bool oldRow;
    QStringList doneUpFront;
  } cases[] = {
      {"new account", ProviderKind::other, false, {"reclassify1:", "tabs1:", "attachIndex1:"}},
      {"stored mail", ProviderKind::other, true, {}},
      {"new Gmail account", ProviderKind::gmail, false, {"reclassify1:", "attachIndex1:"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FakeIMAPServer server;
    // The server's new mail comes above the stored row, whose old message it
    // still has.
    server.boxes["INBOX"].nextUID = c.oldRow ? 99 : 100;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (c.oldRow)
      server.add("INBOX", simpleMail("Old receipt", now.addDays(-400), "noreply@old.example"), now.addDays(-400));
    server.add("INBOX", simpleMail("Your receipt", now, "noreply@shop.example"), now);
    SyncRig rig(fakeAccount(c.provider), server.factory());
    MailStore &store = *rig.store;
    const QString account = rig.sync->account().id;
    if (c.oldRow) {
      MailMessage old = row(account + "|INBOX|99", "noreply@old.example");
      old.account = account;
      ASSERT_TRUE(store.upsertMessages(old));
      // Stored by an earlier pass, which recorded the folder's UIDVALIDITY.
      ASSERT_TRUE(store.run("INSERT INTO folders(account, path, role, uidvalidity) VALUES(?, 'INBOX', 'inbox', 1)",
                            {account}));
    }
    const QStringList prefixes = {"reclassify1:", "tabs1:", "attachIndex1:"};
    QStringList seenAtSelect;
    bool selected = false;
    server.before = [&](const QString &command) {
      if (selected || !command.startsWith("SELECT")) return;
      selected = true;
      for (const QString &p : prefixes)
        if (store.kvValue(p + account)) seenAtSelect << p;
    };
    rig.sync->syncAllFolders();
    EXPECT_TRUE(selected);
    EXPECT_EQ(seenAtSelect.join(" ").toStdString(), c.doneUpFront.join(" ").toStdString());
    for (const QString &p : prefixes) EXPECT_EQ(store.kvValue(p + account).value_or(""), "done") << p.toStdString();
    const QString fresh = account + "|INBOX|100";
    EXPECT_EQ(rig.count("SELECT is_bulk FROM messages WHERE id=?", {fresh}), 1);
    EXPECT_EQ(rig.count("SELECT tab FROM messages WHERE id=?", {fresh}), int(toRaw(MailTab::updates)));
    if (c.oldRow) {
      EXPECT_EQ(rig.count("SELECT is_bulk FROM messages WHERE id=?", {account + "|INBOX|99"}), 1);
      EXPECT_EQ(rig.count("SELECT tab FROM messages WHERE id=?", {account + "|INBOX|99"}),
                int(toRaw(MailTab::updates)));
    }
  }
}

QByteArray multipart() {
  return "From: ann@example.net\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>Hello <b>there</b></p></body></html>\r\n"
         "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n\r\nPDF\r\n"
         "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=b.txt\r\n\r\nnotes\r\n"
         "--b--\r\n";
}

TEST(Bodies, StoredBodyColumnsAndIndex) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  const qint64 uid = server.add("INBOX", multipart(), QDateTime::currentDateTimeUtc());
  SyncRig rig(fakeAccount(), server.factory());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  const QString id = QString("a1|INBOX|%1").arg(uid);
  const std::optional<MailMessage> m = rig.store->message(id);
  ASSERT_TRUE(m);
  const QByteArray raw = rig.sync->fetchRawMessage(*m);
  EXPECT_EQ(raw, multipart());
  EXPECT_EQ(rig.count("SELECT body_loaded FROM messages WHERE id=?", {id}), 1);
  EXPECT_EQ(rig.count("SELECT has_attachments FROM messages WHERE id=?", {id}), 1);
  EXPECT_EQ(rig.text("SELECT attach_names FROM messages WHERE id=?", {id}), "a.pdf\nb.txt");
  EXPECT_TRUE(rig.text("SELECT body_html FROM messages WHERE id=?", {id}).contains("<b>there</b>"));
  EXPECT_EQ(rig.text("SELECT snippet FROM messages WHERE id=?", {id}), "Hello there");
  EXPECT_TRUE(rig.text("SELECT body FROM fts WHERE rowid=(SELECT rowid FROM messages WHERE id=?)", {id})
                  .endsWith("\na.pdf b.txt\n"));
  // Served from the cache from now on, also once the message left the server.
  server.boxes["INBOX"].messages.clear();
  EXPECT_EQ(rig.sync->fetchRawMessage(*m), multipart());
  QFile::remove(rig.sync->rawMessageURL(id));
  try {
    rig.sync->fetchRawMessage(*m);
    ADD_FAILURE() << "fetched a message the server no longer has";
  } catch (const MailNetError &e) {
    EXPECT_EQ(e.errorDescription(), "This message is no longer on the server.");
  }
}

// Bodies stored before attachment names were kept: the one-time re-index
// reads the cached raw messages of the 400 newest of them (never the server)
// and fills their attachment names and full-text rows.
TEST(Migrations, AttachmentIndexRereadsTheNewest400CachedBodies) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  SyncRig rig(fakeAccount(), server.factory());
  MailStore &store = *rig.store;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  constexpr int kStored = 1000;
  {
    MailStore::Transaction t(store);
    for (int i = 1; i <= kStored; ++i) {
      MailMessage m = row(QString("a1|INBOX|%1").arg(i), "ann@example.net");
      m.date = now.addSecs(-60 * qint64(i));  // UID 1 is the newest
      ASSERT_TRUE(store.upsertMessages(m));
    }
    t.commit();
  }
  store.run("UPDATE messages SET body_loaded=1, has_attachments=1, body_text='Hello there', attach_names=NULL");
  // Their bodies were indexed then, only without the attachment names.
  store.run("UPDATE fts SET body='Hello there'");
  QDir().mkpath(QFileInfo(rig.sync->rawMessageURL("a1|INBOX|1")).absolutePath());
  for (int i = 1; i <= kStored; ++i) {
    // One of the newest has lost its cache file: it is skipped, not fetched.
    if (i == 7) continue;
    QFile f(rig.sync->rawMessageURL(QString("a1|INBOX|%1").arg(i)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(multipart());
  }

  rig.sync->runMigrations();
  EXPECT_EQ(store.kvValue("attachIndex1:a1").value_or(""), "done");
  const QString filled = "SELECT COUNT(*) FROM messages WHERE attach_names IS NOT NULL";
  ASSERT_TRUE(rig.host.waitUntil([&] { return rig.count(filled) >= 399; }));
  rig.sync.reset();  // waits for the re-index to end

  EXPECT_EQ(rig.count(filled), 399);
  EXPECT_EQ(rig.count(filled + " AND uid <= 400 AND uid != 7"), 399);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE attach_names=?", {"a.pdf\nb.txt"}), 399);
  const QString fts = "SELECT body FROM fts WHERE rowid=(SELECT rowid FROM messages WHERE id=?)";
  for (const char *id : {"a1|INBOX|1", "a1|INBOX|400"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.text(fts, {id}), "Hello there\na.pdf b.txt\n");
  }
  for (const char *id : {"a1|INBOX|7", "a1|INBOX|401", "a1|INBOX|1000"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(rig.text("SELECT attach_names FROM messages WHERE id=?", {id}), "");
    EXPECT_FALSE(rig.text(fts, {id}).contains("a.pdf"));
  }
  EXPECT_TRUE(server.commands.isEmpty()) << server.commands.join(' ').toStdString();
}

TEST(Bodies, BackgroundDownloadNotifiesInBatchesAndSkipsFailures) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  for (int i = 0; i < 45; ++i) server.add("INBOX", simpleMail(QString("m%1").arg(i), QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  SyncRig rig(fakeAccount(), server.factory());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  // One body cannot be had.
  server.boxes["INBOX"].messages.removeIf([](const auto &m) { return m.uid == 7; });
  const int before = rig.host.changes();
  rig.sync->loadBody();
  EXPECT_EQ(rig.host.changes() - before, 3);  // after the 20th and 40th, and at the end
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1"), 44);
  EXPECT_EQ(rig.sync->failedBodies(), QSet<QString>{"a1|INBOX|7"});
  // A failed body is not tried again in the background.
  const int fetches = int(server.commandsNamed("FETCHBODY").size());
  rig.sync->loadBody();
  EXPECT_EQ(int(server.commandsNamed("FETCHBODY").size()), fetches);
  // A requested pass goes before the download.
  rig.store->run("UPDATE messages SET body_loaded=0");
  rig.sync->poke();
  rig.sync->loadBody();
  EXPECT_EQ(int(server.commandsNamed("FETCHBODY").size()), fetches);
}

// Batches that arrive while the store is busy with another writer go in
// together once it is free: every row of every batch is marked loaded, with
// its own body in its file and its text in the index.
TEST(Bodies, BatchesThatWaitedForTheStoreAreAllStoredTogether) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  const QDateTime now = QDateTime::currentDateTimeUtc();
  constexpr int kMessages = 70;  // four batches, the last short
  for (int i = 0; i < kMessages; ++i)
    server.add("INBOX", simpleMail(QString("m%1").arg(i), now.addSecs(i)), now.addSecs(i));
  SyncRig rig(fakeAccount(), server.factory());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  ASSERT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1"), 0);
  ASSERT_EQ(rig.count("SELECT COUNT(*) FROM fts WHERE fts MATCH 'body'"), 0);

  // The first body fetch waits until this thread holds the store.
  std::mutex m;
  std::condition_variable cv;
  bool fetching = false, held = false;
  server.before = [&](const QString &command) {
    if (!command.startsWith("FETCHBODY")) return;
    std::unique_lock lock(m);
    fetching = true;
    cv.notify_all();
    cv.wait(lock, [&] { return held; });
  };
  std::thread download([&] { rig.sync->loadBody(); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return fetching; });
  }
  {
    MailStore::Transaction busy(*rig.store);
    {
      std::lock_guard g(m);
      held = true;
    }
    cv.notify_all();
    // Every file is named before its row says so; the rows wait for the store.
    const auto allNamed = [&] {
      for (int uid = 1; uid <= kMessages; ++uid)
        if (!QFile::exists(rig.sync->rawMessageURL(QString("a1|INBOX|%1").arg(uid)))) return false;
      return true;
    };
    while (!allNamed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    busy.commit();
  }
  download.join();
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1"), kMessages);
  for (int uid = 1; uid <= kMessages; ++uid) {
    const QString id = QString("a1|INBOX|%1").arg(uid);
    QFile file(rig.sync->rawMessageURL(id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << uid;
    EXPECT_EQ(file.readAll(), simpleMail(QString("m%1").arg(uid - 1), now.addSecs(uid - 1))) << uid;
  }
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM fts WHERE fts MATCH 'body'"), kMessages);
}

// A folder's stored state is read beside the store's own connection: a job
// gets to its search while another thread holds the store (as a pass's
// writer does with earlier folders' rows), and its rows go in after.
TEST(FolderState, AJobReadsItWhileTheStoreIsBusy) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 5; ++i) server.add("INBOX", simpleMail(QString("m%1").arg(i), now.addSecs(i)), now.addSecs(i));
  SyncRig rig(fakeAccount(), server.factory());
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);  // rows to read back
  server.add("INBOX", simpleMail("later", now.addSecs(9)), now.addSecs(9));

  std::mutex m;
  std::condition_variable cv;
  bool searched = false;
  server.before = [&](const QString &command) {
    if (!command.startsWith("SEARCH")) return;
    std::lock_guard g(m);
    searched = true;
    cv.notify_all();
  };
  std::thread job;
  {
    MailStore::Transaction busy(*rig.store);
    job = std::thread([&] { rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true); });
    std::unique_lock lock(m);
    // Bounded only so that a job stuck behind the store fails instead of hanging.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(120), [&] { return searched; }));
    lock.unlock();
    busy.commit();
  }
  job.join();
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages"), 6);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE subject='later'"), 1);
}

// A message whose cache file cannot be written is handed to whoever asked
// for it, but its row is not marked loaded: the download after a later pass
// fetches it again. Here a file stands where the cache folder should be, which
// no permission bit (nor root) gets past.
TEST(Bodies, AFileTheCacheCouldNotWriteLeavesItsRowForALaterDownload) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  const QDateTime now = QDateTime::currentDateTimeUtc();
  constexpr int kMessages = 65, kNew = 5;
  for (int i = 0; i < kMessages - kNew; ++i) server.add("INBOX", simpleMail(QString("m%1").arg(i), now), now);
  SyncRig rig(fakeAccount(), server.factory());
  const QString folder = rig.dir + "/Bodies";
  const auto block = [&] {
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile f(folder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  const auto cacheLines = [&] {
    return rig.logs().filter("message cache could not be written").size();
  };
  const QString loaded = "SELECT COUNT(*) FROM messages WHERE body_loaded=1";
  block();

  // A later pass fetches the bodies of the new mail it finds.
  rig.sync->syncAllFolders();
  for (int i = 0; i < kNew; ++i) server.add("INBOX", simpleMail(QString("new%1").arg(i), now), now);
  rig.sync->syncFolder("INBOX", FolderRole::inbox, 0, true);
  ASSERT_EQ(rig.count("SELECT COUNT(*) FROM messages"), kMessages);
  EXPECT_EQ(server.commandsNamed("FETCHBODY").size(), kNew);
  EXPECT_EQ(rig.count(loaded), 0);

  // The background download: nothing marked, and not every batch fetched
  // for nothing.
  const qsizetype before = server.commandsNamed("FETCHBODY").size();
  rig.sync->loadBody();
  EXPECT_EQ(rig.count(loaded), 0);
  EXPECT_LT(server.commandsNamed("FETCHBODY").size() - before, kMessages);
  // Not taken for messages the server lacks.
  EXPECT_TRUE(rig.sync->failedBodies().isEmpty());

  // Opening one: the reader has it, the row still waits.
  const QString id = "a1|INBOX|3";
  const std::optional<MailMessage> m = rig.store->message(id);
  ASSERT_TRUE(m);
  EXPECT_EQ(rig.sync->fetchRawMessage(*m), simpleMail("m2", now));
  EXPECT_EQ(rig.count("SELECT body_loaded FROM messages WHERE id=?", {id}), 0);
  // One line for the whole run of failures.
  EXPECT_EQ(cacheLines(), 1) << rig.logs().join('\n').toStdString();

  // Once the folder can be written, the next download has them all.
  ASSERT_TRUE(QFile::remove(folder));
  rig.sync->loadBody();
  EXPECT_EQ(rig.count(loaded), kMessages);
  for (int uid = 1; uid <= kMessages; ++uid)
    EXPECT_TRUE(QFile::exists(rig.sync->rawMessageURL(QString("a1|INBOX|%1").arg(uid)))) << uid;
  EXPECT_EQ(cacheLines(), 1);

  // A failure after writes succeeded again is a new run, logged again.
  rig.store->run("UPDATE messages SET body_loaded=0 WHERE id='a1|INBOX|9'");
  block();
  rig.sync->loadBody();
  EXPECT_EQ(rig.count(loaded), kMessages - 1);
  EXPECT_EQ(cacheLines(), 2);
}

// Beside the pass, the download picks its bodies only once the sent
// folder's rows are stored too: here the sent folder's headers are held
// back until a body is fetched (or a while has passed), so a download that
// started after the inbox alone would miss every sent body. A pass that
// fails later waits for its download before the failure leaves.
TEST(Bodies, BesideThePassTheDownloadWaitsForTheSentRowsAndAFailedPassForIt) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  server.boxes["Sent"].attributes = {"\\Sent"};
  server.boxes["Archive"].attributes = {"\\Archive"};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 30; ++i)
    server.add("INBOX", simpleMail(QString("in%1").arg(i), now.addSecs(-600 * i)), now.addSecs(-600 * i));
  for (int i = 0; i < 10; ++i)
    server.add("Sent", simpleMail(QString("out%1").arg(i), now.addSecs(-300 - 600 * i)), now.addSecs(-300 - 600 * i));
  for (int i = 0; i < 5; ++i)
    server.add("Archive", simpleMail(QString("old%1").arg(i), now.addSecs(-900 * i)), now.addSecs(-900 * i));
  std::mutex m;
  std::condition_variable changed;
  bool sentSelected = false, held = false, bodyFetched = false;
  server.before = [&](const QString &command) {
    std::unique_lock lock(m);
    if (command == "SELECT Sent") sentSelected = true;
    if (command.startsWith("FETCHBODY")) {
      bodyFetched = true;
      changed.notify_all();
    }
    if (command.startsWith("FETCHHEADERS") && sentSelected && !held) {
      held = true;
      changed.wait_for(lock, std::chrono::seconds(3), [&] { return bodyFetched; });
    }
    if (command == "SELECT Archive") throw MailNetError::server("Archive is refused");
  };
  SyncRig rig(fakeAccount(), server.factory());
  EXPECT_THROW(rig.sync->syncAllFolders(AccountSync::Bodies::beside), MailNetError);
  EXPECT_TRUE(held);
  const QString loaded = "SELECT COUNT(*) FROM messages WHERE body_loaded=1";
  EXPECT_EQ(rig.count(loaded), 40);
  EXPECT_EQ(rig.count(loaded + " AND folder='Sent'"), 10);
  // The failed pass took its download: the next call runs one of its own,
  // which finds nothing left to fetch.
  const qsizetype fetches = server.commandsNamed("FETCHBODY").size();
  rig.sync->finishBodies();
  EXPECT_EQ(server.commandsNamed("FETCHBODY").size(), fetches);
  EXPECT_EQ(rig.count(loaded), 40);
}

// A new account's first bodies are fetched while its rows are still being
// written: here the writes are held after the inbox's rows (the first change
// notice) until a body is fetched, or for at most 10 s. Their files reach
// the disk meanwhile, yet none is named before its row is stored. Each body
// lands on its own row and file, though the inbox and the sent folder share
// UIDs.
TEST(Bodies, ANewAccountFetchesItsFirstBodiesWhileItsRowsAreWritten) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  server.boxes["Sent"].attributes = {"\\Sent"};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 30; ++i) {
    const QDateTime date = now.addSecs(-600 * i);
    server.add("INBOX", simpleMail(QString("in%1").arg(i, 2, 10, QChar('0')), date), date);
  }
  for (int i = 0; i < 10; ++i) {
    const QDateTime date = now.addSecs(-300 - 600 * i);
    server.add("Sent", simpleMail(QString("out%1").arg(i, 2, 10, QChar('0')), date), date);
  }
  std::mutex m;
  std::condition_variable changed;
  bool held = false, bodyFetched = false, fetchedWhileHeld = false;
  int unnamedWhileHeld = 0;
  QStringList namedWhileHeld;
  server.before = [&](const QString &command) {
    if (!command.startsWith("FETCHBODY")) return;
    std::lock_guard lock(m);
    bodyFetched = true;
    changed.notify_all();
  };
  SyncRig rig(fakeAccount(), server.factory());
  rig.host.onChange = [&] {
    std::unique_lock lock(m);
    if (held) return;
    held = true;
    fetchedWhileHeld = changed.wait_for(lock, std::chrono::seconds(10), [&] { return bodyFetched; });
    lock.unlock();
    const QString bodies = QFileInfo(rig.sync->rawMessageURL("a1|INBOX|1")).absolutePath();
    for (int i = 0; i < 1000 && unnamedWhileHeld < 40; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      unnamedWhileHeld = unnamedFilesIn(bodies);
    }
    namedWhileHeld = QDir(bodies).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  rig.sync->syncAllFolders(AccountSync::Bodies::beside);
  rig.sync->finishBodies();
  EXPECT_TRUE(held);
  EXPECT_TRUE(fetchedWhileHeld);
  EXPECT_EQ(unnamedWhileHeld, 40);
  EXPECT_EQ(namedWhileHeld, QStringList{});
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1"), 40);
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE body_loaded=1 AND body_text LIKE '%body of ' || subject || '%'"), 40);
  for (const QString &id : rig.store->queryIDs("SELECT id FROM messages WHERE body_loaded=1")) {
    QFile f(rig.sync->rawMessageURL(id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << id.toStdString();
    const QString subject = rig.store->queryIDs("SELECT subject AS id FROM messages WHERE id=?", {id}).value(0);
    EXPECT_TRUE(f.readAll().contains(("body of " + subject).toUtf8())) << id.toStdString();
  }
  // Every body was fetched once.
  EXPECT_EQ(server.commandsNamed("FETCHBODY").size(), 40);
}

TEST(ServerSearch, FoldersLimitsAndFilters) {
  FakeIMAPServer server;
  server.boxes["INBOX"];
  server.boxes["Sent"].attributes = {"\\Sent"};
  server.boxes["Archive"].attributes = {"\\Archive"};
  for (int i = 0; i < 100; ++i) server.add("Archive", simpleMail(QString("needle %1").arg(i), QDateTime::currentDateTimeUtc().addYears(-3)), QDateTime::currentDateTimeUtc().addYears(-3));
  server.add("INBOX", simpleMail("needle in inbox", QDateTime::currentDateTimeUtc()), QDateTime::currentDateTimeUtc());
  SyncRig rig(fakeAccount(), server.factory());
  rig.sync->discoverFolders();

  EXPECT_TRUE(rig.sync->serverSearch("   ", 40).isEmpty());
  server.commands.clear();
  EXPECT_TRUE(rig.sync->serverSearch("from:alice needle", 40).isEmpty());
  EXPECT_TRUE(rig.sync->serverSearch("IS:unread", 40).isEmpty());
  EXPECT_TRUE(server.commands.isEmpty());

  const QStringList ids = rig.sync->serverSearch("needle", 40);
  ASSERT_EQ(ids.size(), 41);
  EXPECT_EQ(ids.first(), "a1|INBOX|1");
  EXPECT_EQ(ids[1], "a1|Archive|100");
  EXPECT_EQ(ids.last(), "a1|Archive|61");
  EXPECT_EQ(server.commandsNamed("FETCHHEADERS"), (QStringList{"FETCHHEADERS 1", "FETCHHEADERS 40"}));
  EXPECT_EQ(rig.count("SELECT COUNT(*) FROM messages WHERE folder='Archive'"), 40);
  // Hits already stored are not fetched again.
  server.commands.clear();
  rig.sync->serverSearch("needle", 40);
  EXPECT_TRUE(server.commandsNamed("FETCHHEADERS").isEmpty());

  // A folder that refuses the search is logged and skipped.
  server.before = [](const QString &cmd) {
    if (cmd == "EXAMINE Archive") throw MailNetError::server("no");
  };
  const QStringList partial = rig.sync->serverSearch("needle", 40);
  EXPECT_EQ(partial, QStringList{"a1|INBOX|1"});
  EXPECT_EQ(rig.logs().filter(QRegularExpression("^server search alice@example.org: ")).size(), 1);
}

} // namespace
} // namespace quirn
