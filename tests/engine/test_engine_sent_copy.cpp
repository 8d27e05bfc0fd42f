// Sending through the real account actor: the message goes to the SMTP
// server, and for a provider that does not file sent mail itself a copy
// lands in Sent on Dovecot; a saved draft lands in Drafts. Python's imaplib
// looks at the server on its own connection.
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/smtp_server.h"
#include "protocols/message_builder.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/manual_clock.h"
#include "support/recording_services.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quirn;
using namespace quirn::test;

namespace {

// Runs the engine with real network peers: an SMTP server takes the outgoing message and a Dovecot
// server holds the account's folders. The account, store and credentials are joined by a sync
// factory and an outbox transport, both set before start(). Once the first pass has listed the
// folders, one message is sent and one draft saved. The test then polls Dovecot over a separate
// connection until each has arrived in its own folder with the right flags.
TEST(SentCopy, DeliveredMailIsFiledInSentAndDraftsInDraftsOnDovecot) {
  DovecotServer dovecot;
  ASSERT_TRUE(dovecot.isRunning()) << dovecot.error().toStdString();
  SMTPServer::Options so;
  so.users = QJsonObject{{"ann", "s3cret"}};
  SMTPServer smtp(so);
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();
  const QString password = "s3cret";
  ASSERT_TRUE(dovecot.addUser("ann", password));
  // With INBOX these make the three folders that the wait after start() counts, so they must exist
  // before the first pass.
  for (const char *box : {"Sent", "Drafts"}) ASSERT_TRUE(dovecot.createMailbox("ann", box));

  Account account;
  account.id = "dove-ann";
  account.email = "ann@example.com";
  account.displayName = "Ann";
  account.username = "ann";
  // IMAP speaks TLS from the first byte, while the SMTP line below uses the plain port and
  // upgrades through STARTTLS.
  account.imap = {dovecot.host(), int(dovecot.imapsPort()), ConnectionSecurity::tls};
  account.smtp = {smtp.host(), smtp.plainPort(), ConnectionSecurity::startTLS};

  ManualClock clock;
  RecordingServices services;
  MailStore store(freshDir("sent-copy") + "/mail.sqlite");
  MailEngine engine(clock, &services);
  engine.setStore(&store);
  // No connection has been opened under this name, so the object is a disconnected one and the
  // badge and sleep code cannot reach the desktop session of the machine.
  engine.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  engine.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  engine.setAccounts({account});
  // The callback holds the password by reference, so that local has to outlive the host and the
  // engine's syncing.
  auto host = std::make_shared<EngineSyncHost>(engine, [&](const Account &) { return password; });
  AccountSync::Environment env;
  env.store = &store;
  IMAPClientOptions imapOptions;
  // Lets the client accept the test server's certificate, which no system CA has signed; the SMTP
  // transport below needs the same.
  imapOptions.extraCaCertificates = dovecot.caCertificates();
  env.sessions = imapClientSessions(imapOptions);
  env.bodiesDirectory = freshDir("sent-copy-bodies");
  engine.setSyncFactory(accountSyncFactory(host, env));
  OutboxTransport t;
  t.credential = [&](const Account &) { return password; };
  t.extraCaCertificates = smtp.caCertificates();
  engine.setOutboxTransport(t);
  engine.start();
  // The first pass finds the folders and their roles.
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.folders(account.id).size() >= 3; }, 30000));

  // With no undo window the message becomes due as soon as the clock moves on and tick() runs.
  Prefs::shared().setUndoSendSeconds(0);
  MessageBuilder b;
  b.from = Address{"Ann", "ann@example.com"};
  b.to = {Address{"Bob", "bob@example.net"}};
  b.subject = "Filed copy";
  b.text = "Hello";
  b.messageID = "<filed-copy@example.com>";
  b.date = clock.now();
  engine.send(account, b, std::nullopt, false, std::nullopt);
  clock.advance(1000);
  engine.tick();
  // This limit is real time, unlike the manual clock, and the wait keeps the event loop turning so
  // the network traffic can proceed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.sendingCount() == 0; }, 30000));
  EXPECT_EQ(smtp.messages().size(), 1);

  MessageBuilder d = b;
  d.subject = "Half written";
  // The draft starts as a copy of the sent message, so it needs a Message-ID of its own to count
  // as a different one.
  d.messageID = "<half@example.com>";
  ASSERT_TRUE(engine.saveDraft(account, d));

  auto peek = [&] {
    const QJsonObject view = dovecot.peekFolders("ann", password, {"Sent", "Drafts"});
    EXPECT_FALSE(view.isEmpty()) << "imaplib could not read the server";
    return view;
  };
  // Declared outside the wait so the last polled state is there for the failure text and for the
  // checks below.
  QJsonObject view;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view = peek();
        // Exactly one in each folder: a second copy that is already there keeps the condition
        // false and the wait fails.
        return view["Sent"].toArray().size() == 1 && view["Drafts"].toArray().size() == 1;
      },
      30000))
      << QJsonDocument(view).toJson().toStdString();
  EXPECT_EQ(view["Sent"].toArray()[0].toObject()["subject"].toString(), "Filed copy");
  // The filed copy must not show up as unread mail.
  EXPECT_EQ(view["Sent"].toArray()[0].toObject()["flags"].toArray().toVariantList(), QVariantList({"\\Seen"}));
  EXPECT_EQ(view["Drafts"].toArray()[0].toObject()["subject"].toString(), "Half written");
  EXPECT_EQ(view["Drafts"].toArray()[0].toObject()["flags"].toArray().toVariantList(),
            QVariantList({"\\Draft", "\\Seen"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return engine.toastText() == "Draft saved"; }, 10000));
  // Syncing ends while the store, the engine and both servers still exist.
  engine.stopSync(account.id);
  // The preferences are shared by the whole process, so the window is set again for the tests that
  // run after this one.
  Prefs::shared().setUndoSendSeconds(10);
}

}  // namespace
