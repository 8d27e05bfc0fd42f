// After the launch, changes of the account list reach the engine: an added
// account starts syncing, a new password or new connection settings restart
// it, a change of how it is shown does not, turning it off stops it, and a
// removed one stops before its rows and cached raw messages are erased.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "engine/account_sync_handle.h"
#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"
#include "ui/list/main_window.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

Account account(const QString &id) {
  Account a;
  a.id = id;
  a.email = id + "@example.org";
  a.username = id;
  a.imap = {"127.0.0.1", 9, ConnectionSecurity::none};  // nothing answers there
  a.smtp = {"127.0.0.1", 9, ConnectionSecurity::none};
  return a;
}

// The same arguments give the same id, for example "a2|INBOX|1" for a2 and 1, so the test can call
// this again later to find a cached file. The thread id equals the message id, which puts each
// message in its own thread.
MailMessage row(const QString &account, qint64 uid) {
  MailMessage m;
  m.account = account;
  m.folder = "INBOX";
  m.uid = uid;
  m.id = account + "|INBOX|" + QString::number(uid);
  m.threadID = m.id;
  m.subject = "Hello " + QString::number(uid);
  m.from = Address{std::nullopt, "ada@example.org"};
  m.date = QDateTime::currentDateTimeUtc();
  m.folderRole = FolderRole::inbox;
  return m;
}

// Polls every 20 ms while the event loop runs. The last call of done() decides the result, so a
// condition that turns true just at the deadline still counts.
bool waitFor(const std::function<bool()> &done) {
  QDeadlineTimer bound(60000);  // never reached in a pass
  while (!done() && !bound.hasExpired()) QTest::qWait(20);
  return done();
}

qint64 rowsOf(const QString &account) {
  return MailStore::shared()
      .queryIDs("SELECT id FROM messages WHERE account=?", {account})
      .size();
}

TEST(LaunchFollowsAccountChanges, StartRestartStopAndRemove) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  AccountStore &accounts = AccountStore::shared();
  MailEngine &engine = MailEngine::shared();
  // This account exists before the launch and is not changed afterwards. It is the control that
  // the steps for a2 must leave alone.
  accounts.saveTokens(account("kept"), "pw-kept", std::nullopt);

  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());
  // Weak: the test must not be what keeps an actor alive.
  const std::weak_ptr<AccountSyncHandle> kept = engine.syncer("kept");
  ASSERT_FALSE(kept.expired());

  Account a2 = account("a2");
  const RawMessageCache cache;
  // The rows and raw messages of a2 are there before the account is added, so that its removal has
  // something to erase.
  for (qint64 uid : {1, 2}) {
    ASSERT_TRUE(MailStore::shared().upsertMessages(row("a2", uid)));
    ASSERT_TRUE(cache.write(row("a2", uid).id, "Subject: cached\r\n\r\nbody\r\n"));
  }
  ASSERT_TRUE(MailStore::shared().upsertMessages(row("kept", 1)));
  ASSERT_TRUE(cache.write(row("kept", 1).id, "Subject: kept\r\n\r\nbody\r\n"));

  // Holds the actor seen after the previous step. It is empty at first, so the first step only
  // needs a live actor.
  std::weak_ptr<AccountSyncHandle> last;
  struct Step {
    const char *name;
    std::function<void()> change;
    // starts means a live actor other than the last one, same means the very same actor, and none
    // means no actor at all.
    enum { starts, same, none } expect;
  };
  const Step steps[] = {
      {"added", [&] { accounts.saveTokens(a2, "pw", std::nullopt); }, Step::starts},
      {"colour and signature", [&] {
         a2.colorHex = "#ff0000";
         a2.signatureHTML = "<p>Ada</p>";
         accounts.update(a2);
       }, Step::same},
      {"new port", [&] {
         // The helper set port 9, so this is a real change of the connection settings.
         a2.imap.port = 10;
         accounts.update(a2);
       }, Step::starts},
      {"new password, same record", [&] { accounts.saveTokens(a2, "pw-2", std::nullopt); }, Step::starts},
      {"turned off", [&] {
         a2.enabled = false;
         accounts.update(a2);
       }, Step::none},
      {"turned on", [&] {
         a2.enabled = true;
         accounts.update(a2);
       }, Step::starts},
  };
  // The steps build on each other through a2, which they capture by reference: port 10 from the
  // third step still holds in the later ones. Their order therefore matters.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    std::weak_ptr<AccountSyncHandle> now = engine.syncer("a2");
    switch (s.expect) {
      case Step::starts:
        EXPECT_FALSE(now.expired());
        // If the old actor has been destroyed, last.lock() is null, so a new actor that happens to
        // get the same address still counts as different.
        EXPECT_NE(now.lock(), last.lock()) << "a fresh actor";
        break;
      case Step::same:
        EXPECT_FALSE(now.expired());
        EXPECT_EQ(now.lock(), last.lock());
        break;
      case Step::none:
        EXPECT_TRUE(now.expired());
        EXPECT_FALSE(engine.status().contains("a2"));
        break;
    }
    EXPECT_EQ(engine.syncer("kept"), kept.lock()) << "other accounts go on undisturbed";
    EXPECT_EQ(engine.accounts(), accounts.accounts());
    last = now;
  }

  accounts.remove("a2");
  // The actor must be gone from the engine as soon as remove() returns, whereas the rows may go
  // later and are waited for below.
  EXPECT_EQ(engine.syncer("a2"), nullptr) << "stopped at once";
  EXPECT_FALSE(engine.runningAccounts().contains("a2"));
  EXPECT_TRUE(waitFor([&] { return rowsOf("a2") == 0; })) << "rows are erased once the actor has ended";
  // The files get no wait of their own, so they have to be gone by the time the rows are.
  for (qint64 uid : {1, 2}) EXPECT_FALSE(QFile::exists(cache.path(row("a2", uid).id))) << uid;
  EXPECT_EQ(rowsOf("kept"), 1);
  EXPECT_TRUE(QFile::exists(cache.path(row("kept", 1).id)));
  EXPECT_EQ(engine.syncer("kept"), kept.lock());
}

}  // namespace
