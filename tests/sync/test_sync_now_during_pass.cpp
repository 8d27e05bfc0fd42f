// Opening a folder while the first full pass is still writing it: the result
// must be what the pass followed by the opening leaves, never a mix of both.

#include "store/mail_store.h"
#include "support/fake_imap.h"
#include "support/sync_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace quirn {
namespace {

using test::FakeIMAPServer;
using test::fakeAccount;
using test::simpleMail;
using test::SyncRig;

constexpr int kMessages = 2000;
constexpr int kSenders = 40;

constexpr int kSent = 400;

// 2,000 inbox messages from 40 senders and 400 sent ones copied to 20 people.
void fill(FakeIMAPServer &server) {
  server.boxes["INBOX"];
  server.boxes["Sent"].attributes = {"\\Sent"};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < kMessages; ++i) {
    const QDateTime date = now.addSecs(-60 * qint64(kMessages - i));
    server.add("INBOX",
               simpleMail(QString("Note %1").arg(i), date, QString("Sender %1 <s%1@example.net>").arg(i % kSenders)),
               date);
  }
  for (int i = 0; i < kSent; ++i) {
    const QDateTime date = now.addSecs(-90 * qint64(kSent - i));
    server.add("Sent",
               simpleMail(QString("Reply %1").arg(i), date, "alice@example.org",
                          {QString("Cc: Friend %1 <f%1@example.net>").arg(i % 20)}),
               date);
  }
}

// The server forgot its UIDs: a new UIDVALIDITY and every message renumbered.
void renumber(FakeIMAPServer &server, const QString &folder) {
  std::lock_guard g(server.mutex);
  FakeIMAPServer::Mailbox &box = server.boxes[folder];
  box.uidValidity = 2;
  for (FakeIMAPServer::Message &m : box.messages) m.uid += 10000;
  box.nextUID += 10000;
}

struct Outcome {
  QStringList ids;
  QStringList contacts;
  qint64 ftsRows = 0;
  QStringList folders;
};

Outcome outcome(SyncRig &rig) {
  Outcome o;
  o.ids = rig.store->queryIDs("SELECT id FROM messages ORDER BY id", {});
  rig.store->queryRows("SELECT addr, received, sent FROM contacts ORDER BY addr", {},
                       [&](const MailStore::Row &r) {
                         o.contacts << QString("%1 %2 %3").arg(r.stringAt(0).value_or(""))
                                           .arg(r.int64At(1))
                                           .arg(r.int64At(2));
                       });
  o.ftsRows = rig.count("SELECT COUNT(*) FROM fts");
  rig.store->queryRows("SELECT path, uidvalidity, highest_uid FROM folders ORDER BY path", {},
                       [&](const MailStore::Row &r) {
                         o.folders << QString("%1 %2 %3").arg(r.stringAt(0).value_or(""))
                                          .arg(r.int64At(1))
                                          .arg(r.int64At(2));
                       });
  return o;
}

// The folder is opened as soon as the pass has selected it, so the opening
// waits for the pass's job of that folder and runs right after it, while the
// pass's writer (held at its first rows until the pass fetched that folder)
// still has most of the pass's rows to write. Opening the sent folder puts
// all 2,000 inbox rows between its fetch and its first row.
TEST(SyncNow, OpeningAFolderWhileThePassWritesItEqualsThePassThenTheOpening) {
  const struct {
    const char *name;
    QString folder;
    bool newUIDValidity;  // the server renumbers the folder before the opening
  } cases[] = {{"sent folder", "Sent", false},
               {"inbox", "INBOX", false},
               {"inbox with a new UIDVALIDITY", "INBOX", true},
               {"sent folder with a new UIDVALIDITY", "Sent", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);

    FakeIMAPServer refServer;
    fill(refServer);
    SyncRig ref(fakeAccount(), refServer.factory());
    ref.sync->syncAllFolders();
    if (c.newUIDValidity) renumber(refServer, c.folder);
    ref.sync->syncNow(c.folder);
    const Outcome expected = outcome(ref);
    ASSERT_EQ(expected.ids.size(), c.newUIDValidity ? (c.folder == "Sent" ? kMessages : kSent) + 300
                                                    : kMessages + kSent);

    FakeIMAPServer server;
    fill(server);
    SyncRig rig(fakeAccount(), server.factory());
    const int passFetches = ((c.folder == "Sent" ? kSent : kMessages) + 149) / 150;
    std::mutex mutex;
    std::condition_variable cv;
    QString selected;
    int selects = 0;
    int fetches = 0;  // the pass's header fetches of the folder
    std::thread opener;
    server.before = [&](const QString &command) {
      std::lock_guard g(mutex);
      if (command.startsWith("SELECT ")) selected = command.mid(7);
      if (command == "SELECT " + c.folder && ++selects == 1)
        opener = std::thread([&] { rig.sync->syncNow(c.folder); });
      // The second SELECT is the opening's: what the server holds by then.
      if (command == "SELECT " + c.folder && selects == 2 && c.newUIDValidity) renumber(server, c.folder);
      if (command.startsWith("FETCHHEADERS") && selected == c.folder && selects == 1) ++fetches;
      cv.notify_all();
    };
    std::atomic<bool> held = false;
    rig.host.onChange = [&] {
      // The writer's first change, after its first rows.
      if (held.exchange(true)) return;
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return fetches == passFetches; });
    };
    rig.sync->syncAllFolders();
    ASSERT_TRUE(held.load());
    {
      std::lock_guard g(mutex);
      ASSERT_TRUE(opener.joinable());
    }
    opener.join();

    const Outcome got = outcome(rig);
    EXPECT_EQ(got.ids.size(), expected.ids.size());
    EXPECT_TRUE(got.ids == expected.ids);
    EXPECT_EQ(got.contacts.join(", ").toStdString(), expected.contacts.join(", ").toStdString());
    EXPECT_EQ(got.ftsRows, expected.ftsRows);
    EXPECT_EQ(got.folders.join(", ").toStdString(), expected.folders.join(", ").toStdString());
    // Headers the pass fetched are not fetched again by the opening.
    EXPECT_EQ(server.commandsNamed("FETCHHEADERS").size(), refServer.commandsNamed("FETCHHEADERS").size());
  }
}

} // namespace
} // namespace quirn
