// The quick reply against real servers: the text typed in the view reaches
// the SMTP server through the outbox once the undo delay has passed, answering
// the Reply-To address that the bar names, with the threading headers, the
// quote and the signature that Python's email reader finds.
#include "ui/thread/quick_reply_model.h"
#include "ui/thread/thread_content.h"

#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"
#include "sync/raw_message_cache.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quirn;
using namespace quirn::test;

// The function has external linkage, as has its namesake in test_quick_reply.cpp, so the two files
// can't be linked into one program.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// An upper limit in milliseconds. The waits that use it end as soon as their condition holds.
constexpr int kWait = 60000;

// Reply-To differs from From, and there is already one earlier reference, so the test can tell a
// right recipient and a right reference chain from merely plausible ones. The blank line ends the
// headers.
const QByteArray kRaw = "From: A <a@one.example>\r\nReply-To: list@two.example\r\nTo: Ann <ann@example.com>\r\n"
                        "Subject: Meeting\r\nMessage-ID: <meeting-2@one.example>\r\n"
                        "References: <meeting-1@one.example>\r\nDate: Thu, 14 Mar 2024 10:00:00 +0000\r\n"
                        "Content-Type: text/plain\r\n\r\nShall we meet at noon?\r\n";

class QuickReplyPeers : public ::testing::Test {
protected:
  // The servers, the user and the mailboxes have to exist before the engine starts, and the engine
  // has to have its store, accounts, sync factory and transport by then. The setup ends once three
  // folders are stored, which covers INBOX, Sent and Drafts.
  void SetUp() override {
    ASSERT_TRUE(dovecot_.isRunning()) << dovecot_.error().toStdString();
    ASSERT_TRUE(smtp_->isRunning()) << smtp_->error().toStdString();
    ASSERT_TRUE(dovecot_.addUser("ann", password_));
    for (const char *box : {"Sent", "Drafts"}) ASSERT_TRUE(dovecot_.createMailbox("ann", box));
    account_.id = "dove-ann";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    account_.username = "ann";
    account_.signatureHTML = "<p>-- Ann</p>";
    account_.imap = {dovecot_.host(), int(dovecot_.imapsPort()), ConnectionSecurity::tls};
    account_.smtp = {smtp_->host(), smtp_->plainPort(), ConnectionSecurity::startTLS};

    engine_.setStore(&store_);
    // No connection was ever registered under this name, so the object is a disconnected bus and
    // the tests touch neither the desktop's badge nor its sleep signals.
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    host_ = std::make_shared<EngineSyncHost>(engine_, [this](const Account &) { return password_; });
    AccountSync::Environment env;
    env.store = &store_;
    IMAPClientOptions imapOptions;
    imapOptions.extraCaCertificates = dovecot_.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    env.bodiesDirectory = bodies_;
    engine_.setSyncFactory(accountSyncFactory(host_, env));
    OutboxTransport t;
    t.credential = [this](const Account &) { return password_; };
    t.extraCaCertificates = smtp_->caCertificates();
    engine_.setOutboxTransport(t);
    // A queued mail is held for the undo delay before it goes out, so one second keeps the test
    // short. The setting belongs to the whole process, and TearDown puts another value back.
    Prefs::shared().setUndoSendSeconds(1);
    engine_.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store_.folders(account_.id).size() >= 3; }, kWait));
  }
  void TearDown() override {
    engine_.stopSync(account_.id);
    Prefs::shared().setUndoSendSeconds(10);
  }

  ComposeContext context() {
    ComposeContext c;
    const Account a = account_;
    c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
    c.engine = &engine_;
    c.store = &store_;
    c.rawCache = &cache_;
    return c;
  }

  // Returns the synced INBOX message with this subject, or nothing after the time limit. The store
  // is read on every poll, but the server is asked on the first poll and then at most about every
  // two seconds.
  std::optional<MailMessage> stored(const QString &subject) {
    std::optional<MailMessage> found;
    QElapsedTimer asked;
    QTest::qWaitFor(
        [&] {
          // The timer is invalid until it is first started, which makes the first poll refresh at
          // once.
          if (!asked.isValid() || asked.elapsed() > 2000) {
            engine_.refresh(false);
            asked.start();
          }
          for (const MailMessage &m : store_.messages("account=? AND folder=?", {account_.id, "INBOX"}, 50))
            if (m.subject == subject) found = m;
          return found.has_value();
        },
        kWait);
    return found;
  }

  DovecotServer dovecot_;
  std::unique_ptr<SMTPServer> smtp_ = [] {
    SMTPServer::Options so;
    so.users = QJsonObject{{"ann", "s3cret"}};
    return std::make_unique<SMTPServer>(so);
  }();
  QString password_ = "s3cret";
  Account account_;
  // Members are built in the order they are declared, so this path has to stand before the cache
  // that takes it. Likewise the store stands before the engine, which is then destroyed while the
  // store still exists.
  QString bodies_ = freshDir("quick-reply-bodies");
  RawMessageCache cache_{bodies_};
  MailStore store_{freshDir("quick-reply-peers") + "/mail.sqlite"};
  MailEngine engine_;
  std::shared_ptr<EngineSyncHost> host_;
};

TEST_F(QuickReplyPeers, TheReplyGoesWhereTheBarSays) {
  ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", kRaw));
  const std::optional<MailMessage> m = stored("Meeting");
  ASSERT_TRUE(m);
  // The last check of the test is that the message is still unread, which means something only if
  // it was unread to begin with.
  ASSERT_FALSE(m->seen);
  // The id under which the source is cached comes from the store, so this can happen only after
  // the sync.
  ASSERT_TRUE(cache_.write(m->id, kRaw));

  ThreadContent content;
  content.setOwnAddresses({"ann@example.com"});
  content.setMessages({*m});
  QuickReplyModel reply;
  reply.setComposeContext(context());
  reply.setContent(&content);
  EXPECT_EQ(reply.replyTargetName(), "A");
  EXPECT_EQ(reply.replyAddress(), "list@two.example");

  // The outer spaces and the newline must be trimmed, and the ampersand must come out as typed
  // even though the text passes through HTML on its way.
  reply.setQuick("  Noon works & suits me.\n");
  // The text is cleared as soon as the mail is queued. Delivery comes later, after the undo delay,
  // so the server is waited for separately.
  reply.sendQuick();
  EXPECT_EQ(reply.sendError(), "");
  EXPECT_EQ(reply.quick(), "");
  EXPECT_FALSE(reply.composerShown());

  ASSERT_TRUE(QTest::qWaitFor([&] { return smtp_->messages().size() == 1; }, kWait));
  const SMTPServer::Message sent = smtp_->messages().first();
  EXPECT_EQ(sent.to, QStringList{"list@two.example"});
  // Python's default policy decodes the transfer encoding and picks the plain part, so the checks
  // see the text as a mail reader would.
  const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(json.dumps({'to': str(msg['To']), 'inReplyTo': msg['In-Reply-To'], 'references': msg['References'],
  'plain': msg.get_body(('plain',)).get_content()}))
)PY";
  const PythonResult py = runPython(script, {}, sent.data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  EXPECT_EQ(o["to"].toString(), "list@two.example");
  EXPECT_EQ(o["inReplyTo"].toString(), "<meeting-2@one.example>");
  // The chain is the original's own references followed by its message ID: meeting-1, then
  // meeting-2.
  EXPECT_EQ(o["references"].toString(), "<meeting-1@one.example> <meeting-2@one.example>");
  const QString plain = o["plain"].toString().replace("\r\n", "\n");
  // The HTML signature has become plain text, set off from the reply by a blank line and placed
  // above the quote.
  EXPECT_TRUE(plain.startsWith("Noon works & suits me.\n\n-- Ann\n")) << plain.toStdString();
  EXPECT_TRUE(plain.contains("> Shall we meet at noon?")) << plain.toStdString();

  // The quick reply itself marks nothing read.
  EXPECT_FALSE(store_.message(m->id)->seen);
}

TEST_F(QuickReplyPeers, NoRecipientSendsNothingAndKeepsTheText) {
  ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", kRaw));
  std::optional<MailMessage> m = stored("Meeting");
  ASSERT_TRUE(m);
  // The user's own message that went to Bcc alone.
  m->from = {QString("Ann Lee"), "ann@example.com"};
  // This changes the local copy alone. The stored message keeps its recipients, and its id still
  // serves to check below that it stays unread.
  m->to.clear();
  m->cc.clear();
  m->replyTo.clear();
  ThreadContent content;
  content.setOwnAddresses({"ann@example.com"});
  content.setMessages({*m});
  QuickReplyModel reply;
  reply.setComposeContext(context());
  reply.setContent(&content);
  reply.setQuick("For the record");
  reply.sendQuick();
  EXPECT_EQ(reply.quick(), "For the record");
  EXPECT_EQ(reply.sendError(), "This message has no recipient to reply to.");
  // Nothing is waiting to be sent, so the empty server can be checked at once instead of after the
  // undo delay.
  EXPECT_EQ(engine_.sendingCount(), 0);
  EXPECT_TRUE(smtp_->messages().isEmpty());
  EXPECT_FALSE(store_.message(m->id)->seen);
}

}  // namespace
