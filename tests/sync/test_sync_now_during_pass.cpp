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

using test::FakeImapServer;
using test::fakeAccount;
using test::simpleMail;
using test::SyncRig;

constexpr int kMessages = 2000;
constexpr int kSenders = 40;

void fill(FakeImapServer &server) {
  server.boxes["INBOX"];
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < kMessages; ++i) {
    const QDateTime date = now.addSecs(-60 * qint64(kMessages - i));
    server.add("INBOX",
               simpleMail(QString("Note %1").arg(i), date, QString("Sender %1 <s%1@example.net>").arg(i % kSenders)),
               date);
  }
}

// The server forgot its UIDs: a new UIDVALIDITY and every message renumbered.
void renumber(FakeImapServer &server) {
  std::lock_guard g(server.mutex);
  FakeImapServer::Mailbox &box = server.boxes["INBOX"];
  box.uidValidity = 2;
  for (FakeImapServer::Message &m : box.messages) m.uid += 10000;
  box.nextUID += 10000;
}

struct Outcome {
  QStringList ids;
  QStringList contacts;
  qint64 ftsRows = 0;
  QString folder;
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
  o.folder = QString("%1 %2").arg(rig.count("SELECT uidvalidity FROM folders WHERE path='INBOX'"))
                 .arg(rig.count("SELECT highest_uid FROM folders WHERE path='INBOX'"));
  return o;
}

TEST(SyncNow, OpeningAFolderWhileThePassWritesItEqualsThePassThenTheOpening) {
  const struct {
    const char *name;
    bool newUidValidity;  // the server renumbers its mail before the opening
  } cases[] = {{"same folder", false}, {"new UIDVALIDITY", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);

    FakeImapServer refServer;
    fill(refServer);
    SyncRig ref(fakeAccount(), refServer.factory());
    ref.sync->syncAllFolders();
    if (c.newUidValidity) renumber(refServer);
    ref.sync->syncNow("INBOX");
    const Outcome expected = outcome(ref);
    ASSERT_EQ(expected.ids.size(), c.newUidValidity ? 300 : kMessages);
    ASSERT_EQ(expected.contacts.size(), kSenders);

    FakeImapServer server;
    fill(server);
    SyncRig rig(fakeAccount(), server.factory());
    std::mutex mutex;
    std::condition_variable cv;
    int headerFetches = 0;
    int selects = 0;
    bool openerStarted = false;
    server.before = [&](const QString &command) {
      std::lock_guard g(mutex);
      if (command.startsWith("FETCHHEADERS")) ++headerFetches;
      // The second SELECT is the opening's: what the server holds by then.
      if (command == "SELECT INBOX" && ++selects == 2 && c.newUidValidity) renumber(server);
      cv.notify_all();
    };
    std::thread opener;
    std::atomic<bool> opened = false;
    rig.host.onChange = [&] {
      // The first change of the pass comes from its writer after the first
      // rows: the folder is opened now, while the pass still has most of its
      // rows to write, and the writer goes on once the pass fetched them all.
      if (opened.exchange(true)) return;
      opener = std::thread([&] {
        {
          std::lock_guard g(mutex);
          openerStarted = true;
        }
        cv.notify_all();
        rig.sync->syncNow("INBOX");
      });
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return openerStarted && headerFetches == (kMessages + 149) / 150; });
    };
    rig.sync->syncAllFolders();
    ASSERT_TRUE(opened.load());
    opener.join();

    const Outcome got = outcome(rig);
    EXPECT_EQ(got.ids.size(), expected.ids.size());
    EXPECT_TRUE(got.ids == expected.ids);
    EXPECT_EQ(got.contacts.join(", ").toStdString(), expected.contacts.join(", ").toStdString());
    EXPECT_EQ(got.ftsRows, expected.ftsRows);
    EXPECT_EQ(got.folder, expected.folder);
    // Headers the pass fetched are not fetched again by the opening.
    EXPECT_EQ(headerFetches, (kMessages + 149) / 150 + (c.newUidValidity ? 2 : 0));
  }
}

} // namespace
} // namespace quirn
