/*
 * Checks that the account list in memory, its JSON file and the secrets in the keychain stay in
 * step through saves, edits, moves, removals and failures. Most tests change one AccountStore and
 * then open a second one on the same path, which shows what reached the file and not merely what
 * is in memory. The credential tests set the store's clock by hand and, where a refresh is due,
 * run a FakeOAuthServer. Futures that need the network are awaited through the event loop before
 * their result is read.
 */
#include "accounts/account_store.h"
#include "platform/keychain.h"
#include "store/mail_store.h"
#include "support/fake_oauth.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quirn;
using quirn::test::failureText;

namespace {

Account makeAccount(const QString &id, AuthKind auth = AuthKind::password,
                    ProviderKind provider = ProviderKind::other, const QString &imapHost = "imap.example.org") {
  Account a;
  a.id = id;
  a.email = id.toLower() + "@example.org";
  a.displayName = id;
  a.provider = provider;
  a.imap = {imapHost, 993, ConnectionSecurity::tls};
  a.smtp = {"smtp.example.org", 465, ConnectionSecurity::tls};
  a.username = a.email;
  a.auth = auth;
  return a;
}

QStringList ids(const AccountStore &s) {
  QStringList out;
  for (const auto &a : s.accounts()) out << a.id;
  return out;
}

// Gives an empty array for a missing file and for a directory alike, so comparing two results
// cannot tell those apart.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AccountStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A new in-memory backend for each test keeps its secrets out of the next one, so short ids
    // such as "A" can be reused.
    Keychain::setBackend(makeMemoryKeychainBackend());
    dir = quirn::test::freshDir("accounts");
    file = dir + "/accounts.json";
  }
  QString dir, file;
};

} // namespace

TEST_F(AccountStoreTest, MissingFileGivesAnEmptyListAndIsNotCreatedUntilAChange) {
  AccountStore store(file);
  EXPECT_TRUE(store.accounts().isEmpty());
  EXPECT_FALSE(store.loadError().has_value());
  store.update(makeAccount("X")); // unknown id: no change, no write
  EXPECT_FALSE(QFile::exists(file));
  store.saveTokens(makeAccount("A"), "pw", std::nullopt);
  ASSERT_TRUE(QFile::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  AccountStore reread(file);
  EXPECT_EQ(reread.accounts(), store.accounts());
}

// Each case puts something unusable at the list's path and expects the store to start empty with a
// load error, to refuse both a save and a removal, and to leave the path as it found it.
TEST_F(AccountStoreTest, DamagedOrUnreadableListIsNeverWrittenOver) {
  struct Case {
    const char *name;
    std::function<void()> prepare;
  } cases[] = {
      {"truncated JSON", [&] {
         QFile::copy(quirn::test::sourceDir() + "/tests/fixtures/accounts/accounts-json-truncated.json", file);
       }},
      {"not an array of accounts", [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // Valid JSON, but an object at the top level where the list has to be an array.
         f.write(R"({"id":"A"})");
       }},
      {"not readable as a file", [&] { QDir().mkpath(file); }},
  };
  for (const auto &c : cases) {
    // QFile::remove() does not delete a directory and removeRecursively() is there for that, so
    // the two together clear the path whichever form it has.
    QFile::remove(file);
    QDir(file).removeRecursively();
    c.prepare();
    // Empty in the directory case, where the comparison at the end would also hold if the path had
    // vanished; the isDir() check covers that.
    const QByteArray before = readAll(file);
    AccountStore store(file);
    EXPECT_TRUE(store.accounts().isEmpty()) << c.name;
    ASSERT_TRUE(store.loadError().has_value()) << c.name;
    int failed = 0;
    QObject::connect(&store, &AccountStore::saveFailed, [&](const QString &) { ++failed; });
    QString refusal;
    // A second slot on the same signal keeps the latest text. It has to be examined before
    // remove() below, which reports a failure of its own and replaces it.
    QObject::connect(&store, &AccountStore::saveFailed, [&](const QString &why) { refusal = why; });
    EXPECT_FALSE(store.saveTokens(makeAccount("NEW"), "pw", std::nullopt)) << c.name;
    // Refused outright: nothing in memory to lose at quit, no orphaned secret.
    EXPECT_TRUE(store.accounts().isEmpty()) << c.name;
    EXPECT_EQ(Keychain::read("NEW"), std::nullopt) << c.name;
    EXPECT_TRUE(refusal.contains("new@example.org was not saved")) << refusal.toStdString();
    ASSERT_TRUE(store.loadErrorAdvice().has_value());
    EXPECT_TRUE(store.loadErrorAdvice()->contains(QFileInfo(file).absoluteFilePath())) << c.name;
    store.remove("NEW");
    // One refusal from saveTokens() and one from remove().
    EXPECT_EQ(failed, 2) << c.name;
    EXPECT_EQ(readAll(file), before) << c.name << ": the damaged file must stay as it was";
    EXPECT_TRUE(QFileInfo(file).isDir() == (std::string(c.name) == "not readable as a file")) << c.name;
  }
}

TEST_F(AccountStoreTest, SaveTokensUpdateAndRemove) {
  std::vector<QString> erased;
  AccountStore store(file);
  // The eraser is called with the id of each removal, so the list at the end shows which accounts
  // had their data deleted and in what order.
  store.setAccountDataEraser([&](const QString &id) { erased.push_back(id); });
  int changed = 0;
  QObject::connect(&store, &AccountStore::accountsChanged, [&] { ++changed; });

  store.saveTokens(makeAccount("A"), "pw-a", std::nullopt);
  // For an OAuth account the password argument is dropped, and the tokens go to the item named
  // after the id plus ".oauth".
  store.saveTokens(makeAccount("B", AuthKind::oauthGoogle), "ignored",
                   OAuthTokens{"acc", "ref", QDateTime::currentDateTimeUtc().addSecs(600), std::nullopt, std::nullopt});
  store.saveTokens(makeAccount("C"), "pw-c", std::nullopt);
  EXPECT_EQ(ids(store), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(Keychain::read("A"), QString("pw-a"));
  EXPECT_EQ(Keychain::read("A.oauth"), std::nullopt);
  EXPECT_EQ(Keychain::read("B"), std::nullopt) << "OAuth accounts keep no password item";
  EXPECT_TRUE(Keychain::read("B.oauth").has_value());
  EXPECT_TRUE(store.tokenCache().contains("B"));
  EXPECT_FALSE(store.tokenCache().contains("A"));

  Account renamed = makeAccount("A");
  renamed.displayName = "Renamed";
  store.saveTokens(renamed, "pw-a2", std::nullopt); // same id: replaced in place
  EXPECT_EQ(ids(store), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(store.account("A")->displayName, "Renamed");
  EXPECT_EQ(Keychain::read("A"), QString("pw-a2"));

  Account edited = makeAccount("C");
  edited.enabled = false;
  store.update(edited);
  // A temporary store reads the file afresh, so the disabled flag must have been written and not
  // just changed in memory.
  EXPECT_FALSE(AccountStore(file).account("C")->enabled) << "update writes the file";

  // The id may be the store's own (a caller passing accounts()[i].id); it
  // must outlive the list it came from.
  store.remove(store.accounts().first().id);
  EXPECT_EQ(ids(store), (QStringList{"B", "C"}));
  EXPECT_EQ(Keychain::read("A"), std::nullopt);
  store.remove("B");
  EXPECT_EQ(Keychain::read("B.oauth"), std::nullopt);
  EXPECT_TRUE(store.tokenCache().contains("B")) << "the run's cache is left alone";
  store.remove("ghost"); // not listed: deletions still run
  EXPECT_EQ(erased, (std::vector<QString>{"A", "B", "ghost"}));
  EXPECT_EQ(ids(AccountStore(file)), (QStringList{"C"}));
  // A lower bound, not an exact count: three additions, one replacement, one update and two
  // removals of listed accounts come before it.
  EXPECT_GE(changed, 5);
}

// A field typed key by key: the list and its signal follow every key, while
// the file is written once, with the last text, by whatever ends the typing.
TEST_F(AccountStoreTest, TypedEditsReachTheFileWithTheirLastTextOnce) {
  struct Case {
    const char *name;
    // Takes the pointer by reference so that the last case can destroy the store itself.
    std::function<void(std::unique_ptr<AccountStore> &)> end;
  };
  const Case cases[] = {
      {"the keys pause",
       [](std::unique_ptr<AccountStore> &s) {
         // Nobody calls the store here: its own delay has to run out, which needs events to be
         // processed. The 60 s bound turns a write that never comes into a failed check below.
         QElapsedTimer waited;
         waited.start();
         while (s->writePending() && waited.elapsed() < 60000)
           QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
       }},
      {"the field is left or its window closed", [](std::unique_ptr<AccountStore> &s) { s->flush(); }},
      {"another change is written",
       [](std::unique_ptr<AccountStore> &s) {
         // Changes the other account, so the write it causes has to carry A's pending nickname
         // along with it.
         Account b = *s->account("B");
         b.enabled = false;
         s->update(b);
       }},
      {"the application quits",
       [](std::unique_ptr<AccountStore> &) {
         // quit() has no effect before exec() is running, hence the zero timer. On its way out
         // exec() emits aboutToQuit, the last chance to write while the store still exists.
         QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
         QCoreApplication::exec();
       }},
      {"the store goes", [](std::unique_ptr<AccountStore> &s) { s.reset(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    auto store = std::make_unique<AccountStore>(file);
    store->append({makeAccount("A"), makeAccount("B")});
    int changed = 0;
    QObject::connect(store.get(), &AccountStore::accountsChanged, [&] { ++changed; });
    Account a = *store->account("A");
    // Four keys give four signals, while a store opened on the file still finds no nickname.
    for (const char *typed : {"W", "Wo", "Wor", "Work"}) {
      a.nickname = typed;
      store->updateWhileTyping(a);
    }
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(store->account("A")->nickname, "Work");
    EXPECT_TRUE(store->writePending());
    EXPECT_EQ(AccountStore(file).account("A")->nickname, std::nullopt) << "no write per key";
    // Must not drop the pending write either: the file still has to end up with "Work".
    store->updateWhileTyping(a);  // the same text again: no signal
    EXPECT_EQ(changed, 4);

    c.end(store);
    // Opened after the ending has run, so it sees what that ending wrote. Both accounts must be
    // there, as the whole list is written and not the edited entry alone.
    const AccountStore reread(file);
    ASSERT_TRUE(reread.account("A"));
    EXPECT_EQ(reread.account("A")->nickname, "Work");
    EXPECT_EQ(reread.accounts().size(), 2);
    // Null after the case that destroyed the store.
    if (store) {
      EXPECT_FALSE(store->writePending());
    }
  }
}

// The target is a position in the list as it was before the move, so it shrinks by the number of
// moved rows in front of it. Moving {0} to 2 in A B C D takes A out and inserts it at 2 - 1 = 1,
// giving B A C D. Moving {0, 2} to 4 inserts at 4 - 2 = 2, giving B D A C. Moved rows keep their
// relative order, and moving a row to its own place changes nothing.
TEST_F(AccountStoreTest, MoveLikeAListMove) {
  struct Case {
    QSet<int> from;
    int to;
    QStringList expected;
  } cases[] = {
      {{0}, 2, {"B", "A", "C", "D"}},
      {{0}, 4, {"B", "C", "D", "A"}},
      {{3}, 0, {"D", "A", "B", "C"}},
      {{0, 2}, 4, {"B", "D", "A", "C"}},
      {{1, 3}, 1, {"A", "B", "D", "C"}},
      {{2}, 2, {"A", "B", "C", "D"}},
  };
  for (const auto &c : cases) {
    // The file still holds the previous row's order; setAccounts() replaces the whole list, so the
    // rows do not depend on each other.
    AccountStore store(file);
    store.setAccounts({makeAccount("A"), makeAccount("B"), makeAccount("C"), makeAccount("D")});
    store.move(c.from, c.to);
    EXPECT_EQ(ids(store), c.expected) << c.to;
    EXPECT_EQ(ids(AccountStore(file)), c.expected) << "written";
  }
}

TEST_F(AccountStoreTest, PasswordCredentials) {
  AccountStore store(file);
  const Account a = makeAccount("P");
  // Read without await(): result() blocks while no events run, so a password answer must not
  // depend on this thread's event loop.
  EXPECT_EQ(failureText(store.credential(a)),
            QString("No password saved for p@example.org. Add it in Settings › Accounts."));
  // An empty password that was saved is a credential, unlike a missing item, and must not be
  // reported as "No password saved".
  Keychain::save("", "P");
  auto empty = store.credential(a);
  ASSERT_EQ(failureText(empty), std::nullopt);
  EXPECT_EQ(empty.result(), "");
  Keychain::save("secret", "P");
  EXPECT_EQ(store.credential(a).result(), "secret");
}

TEST_F(AccountStoreTest, OAuthCredentialsWithoutRefresh) {
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
  AccountStore store(file);
  // A fixed clock makes the comparison with the expiry time exact, which the boundary case below
  // needs.
  store.setClock([&] { return t0; });
  const Account a = makeAccount("O", AuthKind::oauthMicrosoft);

  EXPECT_EQ(failureText(store.credential(a)), QString("Sign in to o@example.org again in Settings › Accounts."));
  // Text that cannot be read as tokens gives the same request to sign in again as no item at all.
  Keychain::save("{not token json", "O.oauth");
  EXPECT_EQ(failureText(store.credential(a)), QString("Sign in to o@example.org again in Settings › Accounts."));

  // Expiring exactly now is still current.
  Keychain::save(QString::fromUtf8(OAuthTokens{"tok", "ref", t0, std::nullopt, std::nullopt}.toJSONText()), "O.oauth");
  EXPECT_EQ(store.credential(a).result(), "tok");
  EXPECT_TRUE(store.tokenCache().contains("O"));
  // The cache wins over the keychain for the rest of the run.
  Keychain::remove("O.oauth");
  EXPECT_EQ(store.credential(a).result(), "tok");
}

TEST_F(AccountStoreTest, ExpiredTokenIsRefreshedOnceForConcurrentConnectionsAndStored) {
  // Declared before the store, so it is destroyed after it and the endpoints stay registered for
  // as long as the store exists.
  quirn::test::FakeOAuthServer server;
  ASSERT_TRUE(server.running());
  // The refresh answer comes late, so all three asks overlap with it.
  server.setMode({{"refresh_delay", 0.2}});

  QDateTime now = QDateTime::currentDateTimeUtc();
  AccountStore store(file);
  // Captured by reference: moving now forward later in the test moves the store's clock too.
  store.setClock([&] { return now; });
  const Account a = makeAccount("G", AuthKind::oauthGoogle);
  // Tokens that live 130 s count as expired 10 s after they arrived.
  const OAuthTokens old{"access-old", "refresh-1", now.addSecs(10), QString("g@example.org"), std::nullopt};
  store.saveTokens(a, QString(), old);
  EXPECT_EQ(store.credential(a).result(), "access-old");

  // One second past the expiry set above, which was 10 s after the start.
  now = now.addSecs(11);
  // All three are asked before the event loop runs again, so none can see a finished refresh: the
  // second and third have to share the first one's request. The server's count of 1 proves it,
  // since three separate requests would make it 3.
  QList<QFuture<QString>> asks{store.credential(a), store.credential(a), store.credential(a)};
  for (auto &f : asks) ASSERT_TRUE(quirn::test::await(f));
  for (auto &f : asks) {
    ASSERT_EQ(failureText(f), std::nullopt);
    EXPECT_EQ(f.result(), "access-refreshed-1");
  }
  EXPECT_EQ(server.stats()["refresh_requests"].toInt(), 1);

  const auto stored = OAuthTokens::fromJSONText(Keychain::read("G.oauth").value_or("").toUtf8());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->accessToken, "access-refreshed-1");
  EXPECT_EQ(stored->refreshToken, "refresh-1") << "a refresh without a new refresh token keeps the old one";
  EXPECT_EQ(stored->email, std::nullopt) << "replaced whole by the refresh response";
  EXPECT_EQ(store.tokenCache().value("G"), *stored);

  // Current again: no further request.
  auto again = store.credential(a);
  ASSERT_TRUE(quirn::test::await(again));
  EXPECT_EQ(again.result(), "access-refreshed-1");
  EXPECT_EQ(server.stats()["refresh_requests"].toInt(), 1);
}

TEST_F(AccountStoreTest, FailedRefreshKeepsTheStoredTokensAndTriesAgainNextTime) {
  quirn::test::FakeOAuthServer server;
  ASSERT_TRUE(server.running());
  const QDateTime now = QDateTime::currentDateTimeUtc();
  AccountStore store(file);
  store.setClock([&] { return now; });
  const Account a = makeAccount("R", AuthKind::oauthMicrosoft);
  // Expired one second ago, so the first ask already needs a refresh, which the server refuses for
  // this refresh token.
  const OAuthTokens revoked{"access-old", "revoked", now.addSecs(-1), std::nullopt, std::nullopt};
  store.saveTokens(a, QString(), revoked);
  const QString before = Keychain::read("R.oauth").value_or("");

  // The request count rises with each attempt, so a failure is neither remembered nor handed out
  // again: the second ask goes back to the server.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto f = store.credential(a);
    ASSERT_TRUE(quirn::test::await(f));
    EXPECT_EQ(failureText(f), QString("Token revoked"));
    EXPECT_EQ(server.stats()["refresh_requests"].toInt(), attempt);
  }
  // Compared as raw text, so even rewriting the same tokens in another form would show.
  EXPECT_EQ(Keychain::read("R.oauth"), before);
  EXPECT_EQ(store.tokenCache().value("R"), revoked);
}

TEST_F(AccountStoreTest, CredentialFromAWorkerThread) {
  AccountStore store(file);
  Keychain::save("worker-secret", "W");
  const Account a = makeAccount("W");
  QString got;
  std::thread worker([&] { got = store.credentialBlocking(a); });
  // The worker's ask is answered on this thread, so events have to run before join(); joining
  // first would leave each thread waiting for the other.
  ASSERT_TRUE(quirn::test::awaitCondition([&] { return !got.isEmpty(); }));
  worker.join();
  EXPECT_EQ(got, "worker-secret");
}

// A worker's ask that the GUI thread drops unanswered (as while quitting)
// reads as a keyring that did not answer, never as a credential; a failure
// stored for the ask reaches the worker as it is.
TEST_F(AccountStoreTest, CredentialFromAWorkerThreadEndsInAValueOrAFailure) {
  AccountStore store(file);
  const Account a = makeAccount("D");
  struct Case {
    const char *name;
    bool dropped;
    QString expected;  // the failure's text
  } cases[] = {
      {"the ask dropped unanswered", true, MailNetError::keychainUnavailable().errorDescription()},
      {"no password saved", false, "No password saved for d@example.org. Add it in Settings › Accounts."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set as the worker's last step, after failure has its text, so seeing it true means that the
    // outcome is complete.
    std::atomic<bool> done = false;
    QString failure;
    std::thread worker([&] {
      try {
        (void)store.credentialBlocking(a);
        // Reached if the call returns a value; the text matches neither expected failure, so the
        // check below reports it.
        failure = "(a credential)";
      } catch (const MailNetError &e) {
        failure = e.errorDescription();
      }
      done = true;
    });
    if (c.dropped) {
      // Events are never run here: the only way out is the dropped ask.
      while (!done) {
        // The ask arrives as a MetaCall event posted to the store. Removal is repeated because the
        // worker may not have posted it yet when the loop starts.
        QCoreApplication::removePostedEvents(&store, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      ASSERT_TRUE(quirn::test::awaitCondition([&] { return done.load(); }));
    }
    // Must come before failure is read, and before the next row reuses the captured variables.
    worker.join();
    EXPECT_EQ(failure, c.expected);
  }
}

// Gmail, Outlook, Yahoo and AOL count whatever the host is, as the host "x" shows. For other
// providers the host decides: zoho on outlook.office365.com is true and on imap.zoho.com false.
// The host is compared with case, so imap.GMAIL.com and Office365.example do not match.
TEST(ProviderSavesSentMail, ByProviderThenHost) {
  struct Case {
    ProviderKind provider;
    const char *host;
    bool expected;
  } cases[] = {
      {ProviderKind::gmail, "imap.example.org", true},   {ProviderKind::outlook, "x", true},
      {ProviderKind::yahoo, "x", true},                  {ProviderKind::aol, "x", true},
      {ProviderKind::zoho, "outlook.office365.com", true}, {ProviderKind::other, "imap.gmail.com", true},
      {ProviderKind::icloud, "imap.mail.me.com", false}, {ProviderKind::fastmail, "imap.fastmail.com", false},
      {ProviderKind::zoho, "imap.zoho.com", false},      {ProviderKind::other, "imap.example.org", false},
      {ProviderKind::other, "imap.GMAIL.com", false},    {ProviderKind::other, "Office365.example", false},
  };
  for (const auto &c : cases) {
    Account a;
    a.provider = c.provider;
    a.imap.host = c.host;
    EXPECT_EQ(providerSavesSentMail(a), c.expected) << c.host;
  }
}

TEST(SharedAccountStore, RemovingAnAccountDeletesItsStoredMail) {
  MailStore &mail = MailStore::shared();
  // Rows go straight into the mail database, so there is stored mail to delete without any
  // connection. The second account's row shows that the deletion is limited to the removed id.
  ASSERT_TRUE(mail.run("INSERT INTO folders(account, path, name, role) VALUES(?,?,?,?)",
                       {"GONE", "INBOX", "Inbox", "inbox"}));
  ASSERT_TRUE(mail.run("INSERT INTO folders(account, path, name, role) VALUES(?,?,?,?)",
                       {"KEPT", "INBOX", "Inbox", "inbox"}));
  AccountStore &store = AccountStore::shared();
  store.saveTokens(makeAccount("GONE"), "pw", std::nullopt);
  // No eraser is set in this test: the shared account store must already be tied to the shared
  // mail store.
  store.remove("GONE");
  EXPECT_EQ(mail.queryInt64s("SELECT COUNT(*) FROM folders WHERE account=?", {"GONE"}), QList<qint64>{0});
  EXPECT_EQ(mail.queryInt64s("SELECT COUNT(*) FROM folders WHERE account=?", {"KEPT"}), QList<qint64>{1});
  EXPECT_EQ(Keychain::read("GONE"), std::nullopt);
}
