// The outbox against a real SMTP server (aiosmtpd on loopback): undo send,
// send later, the envelope, failures with Retry, and the races between a
// cancel and the tick. The engine's clock is manual, so the undo delay costs
// nothing; only the SMTP dialogue itself runs in real time.
#include "engine/mail_engine.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "protocols/message_builder.h"
#include "settings/compose_draft.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <atomic>

using namespace quirn;
using namespace quirn::test;

namespace {

// The login has to match in three places: this table, the username in smtpAccount() and the
// credential that useServer() hands out. Change one and the other two must follow.
SMTPServer::Options users() {
  SMTPServer::Options o;
  o.users = QJsonObject{{"alice", "s3cret"}};
  return o;
}

// The account carries the host and port of one particular server, so moving to another server
// takes a new account as well as a new transport, as the Retry step below does.
Account smtpAccount(const SMTPServer &server) {
  Account a = makeAccount("acct1", "alice@example.org");
  a.displayName = "Alice";
  a.username = "alice";
  // The session opens on the plain port and is upgraded to TLS, which is why useServer() must
  // supply the server's CA certificates.
  a.smtp = {server.host(), server.plainPort(), ConnectionSecurity::startTLS};
  return a;
}

// Four recipients spread over To, Cc and Bcc let a test tell the envelope (four addresses) from
// the visible headers (three). The Message-ID is fixed so that it can be compared with what
// arrives and with the reminder row.
MessageBuilder letter(const QString &subject = "Quarterly figures") {
  MessageBuilder b;
  b.from = Address{"Alice", "alice@example.org"};
  // One recipient has a display name and one has none, so both forms of address pass through the
  // headers and the summary.
  b.to = {Address{"Bob", "bob@example.net"}, Address{std::nullopt, "carol@example.net"}};
  b.cc = {Address{"Dan", "dan@example.net"}};
  b.bcc = {Address{"Eve", "eve@example.net"}};
  b.subject = subject;
  b.text = "Hello Bob,\nthe figures are attached.\n";
  b.html = "<p>Hello Bob,</p><p>the figures are attached.</p>";
  b.messageID = "<figures-1@example.org>";
  b.date = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
  Attachment att;
  att.filename = "figures.csv";
  att.mimeType = "text/csv";
  att.data = "q,value\n1,42\n";
  b.attachments = {att};
  return b;
}

// Joins one SMTP server to one engine. Members are initialised in the order they are declared, so
// the time-out and the server exist before the world, and they are destroyed in reverse, so the
// engine is gone before the server it talks to.
struct OutboxWorld {
  // `sendTimeout`: how long each read and write of a delivery may wait. Only
  // a server that never answers is waited out; the rest keep a long wait, so
  // a busy machine cannot turn a dropped connection into a time-out.
  explicit OutboxWorld(const QString &name, SMTPServer::Options options = users(), double timeout = 30)
      : sendTimeout(timeout), server(options), world(name) {
    // Prefs are shared by the whole process; setting them here keeps a test from depending on what
    // an earlier one left. The times in the tests rest on these two values.
    Prefs::shared().setUndoSendSeconds(10);
    Prefs::shared().setReminderDays(3);
    world.accounts = {smtpAccount(server)};
    world.restart();
    // The transport goes to whatever world.engine points at, so this follows restart() and comes
    // before start(): the engine has its transport before the first tick.
    useServer(server);
    ComposeHooks::setOpenComposeWindow([this](const ComposeDraft &d) { reopened << d; });
    world.engine->start();
  }
  // The hook is global and captures `this`, so it has to be cleared before the world goes away.
  ~OutboxWorld() { ComposeHooks::setOpenComposeWindow({}); }

  void useServer(const SMTPServer &s) {
    OutboxTransport t;
    t.credential = [](const Account &) { return QStringLiteral("s3cret"); };
    t.extraCaCertificates = s.caCertificates();
    t.sendTimeout = sendTimeout;
    world.engine->setOutboxTransport(t);
  }
  const double sendTimeout;

  // Ticks at each whole second up to `secs` after now.
  void tickFor(int secs) {
    for (int i = 0; i < secs; ++i) {
      // The clock moves before the tick, so the last tick falls exactly `secs` after the start.
      // With a delay of 10, tickFor(9) leaves the item waiting and one more second makes it due.
      world.clock.advance(1000);
      world.engine->tick();
    }
  }
  // Lets running deliveries finish. The bound only guards against a hang:
  // it lies far beyond every send time-out, so a slow machine reaches the
  // state the test needs, or the delivery's own failure, first.
  void waitForSends() {
    // This deadline counts real time. The manual clock stands still in here and no tick is made,
    // so waiting finishes deliveries already begun but cannot start new ones.
    QDeadlineTimer deadline(120'000);
    while (world.engine->sendingCount() > 0 && !deadline.hasExpired()) {
      // processEvents() returns as soon as nothing is pending, so the short sleep below keeps the
      // loop from spinning while the server works.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(5);
    }
    world.settle();
  }
  MailEngine &engine() { return *world.engine; }
  MailStore &store() { return *world.store; }

  SMTPServer server;
  EngineWorld world;
  QList<ComposeDraft> reopened;
};

TEST(Outbox, UndoDelayHoldsTheMessageThenTheServerGetsTheEnvelopeWithoutBcc) {
  OutboxWorld w("outbox-delay");
  ASSERT_TRUE(w.server.isRunning()) << w.server.error().toStdString();
  // The last three arguments are the send time, whether to set a reminder, and the message being
  // answered. Without a send time the undo delay decides when the item is due.
  w.engine().send(w.world.accounts.first(), letter(), std::nullopt, false, std::nullopt);
  EXPECT_EQ(w.engine().toastText(), "Sending…");
  EXPECT_TRUE(w.engine().toastUndoable());
  ASSERT_EQ(w.engine().undoStack().size(), 1);
  EXPECT_EQ(w.engine().undoStack().last().title, "Send");

  w.tickFor(9);
  w.waitForSends();
  EXPECT_TRUE(w.server.messages().isEmpty());
  ASSERT_EQ(w.store().outbox("pending").size(), 1);

  w.tickFor(1);
  // The tick only starts the delivery; it is counted as in flight until waitForSends() has seen it
  // end.
  EXPECT_EQ(w.engine().sendingCount(), 1);
  w.waitForSends();
  ASSERT_EQ(w.server.messages().size(), 1);
  const SMTPServer::Message got = w.server.messages().first();
  EXPECT_EQ(got.from, "alice@example.org");
  // The comparison depends on order: To first, then Cc, then Bcc.
  EXPECT_EQ(got.to, QStringList({"bob@example.net", "carol@example.net", "dan@example.net", "eve@example.net"}));
  EXPECT_TRUE(w.store().outbox().isEmpty());
  EXPECT_FALSE(w.engine().hasToast()) << "Sending… expired after 6 s; no Sent notice replaces another";

  // Python's own mail reader as the second opinion on what arrived.
  const PythonResult py = runPython(R"(
import sys, json, email
from email import policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
body = m.get_body(preferencelist=('plain',)).get_content()
atts = [(a.get_filename(), a.get_content_type(), a.get_content()) for a in m.iter_attachments()]
print(json.dumps({"to": m["To"], "cc": m["Cc"], "bcc": m["Bcc"], "subject": m["Subject"],
                  "mid": m["Message-ID"], "body": body, "atts": [[n, t, c if isinstance(c, str) else c.decode()] for n, t, c in atts]}))
)",
                                     {}, got.data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  EXPECT_EQ(o["to"].toString(), "Bob <bob@example.net>, carol@example.net");
  EXPECT_EQ(o["cc"].toString(), "Dan <dan@example.net>");
  EXPECT_TRUE(o["bcc"].isNull()) << "a Bcc header would tell every recipient";
  EXPECT_EQ(o["subject"].toString(), "Quarterly figures");
  EXPECT_EQ(o["mid"].toString(), "<figures-1@example.org>");
  EXPECT_TRUE(o["body"].toString().contains("the figures are attached."));
  const QJsonArray atts = o["atts"].toArray();
  ASSERT_EQ(atts.size(), 1);
  EXPECT_EQ(atts[0].toArray()[0].toString(), "figures.csv");
  EXPECT_EQ(atts[0].toArray()[1].toString(), "text/csv");
  // Text travels through mail with CRLF line ends while letter() writes bare newlines, so they are
  // made alike before comparing.
  EXPECT_EQ(atts[0].toArray()[2].toString().replace("\r\n", "\n"), "q,value\n1,42\n");

  // The provider does not file sent mail itself: one Sent copy with \Seen.
  ASSERT_EQ(w.world.sync().appended.size(), 1u);
  EXPECT_EQ(w.world.sync().appended[0].role, FolderRole::sent);
  EXPECT_EQ(w.world.sync().appended[0].flags, QStringList({"\\Seen"}));
  EXPECT_TRUE(w.world.sync().appended[0].raw.contains("Subject: Quarterly figures"));
  // Only a lower bound: the test does not fix how often the sync is poked.
  EXPECT_GE(w.world.sync().pokes, 1);
}

TEST(Outbox, UndoBeforeTheDelayReopensTheDraftAndNothingArrives) {
  OutboxWorld w("outbox-undo");
  ASSERT_TRUE(w.server.isRunning());
  // The answered message is stored first so that its id can be checked in the reopened draft,
  // which must still know what it replies to.
  MailMessage original = w.world.put("acct1", "INBOX", 7, "Quarterly figures");
  w.engine().send(w.world.accounts.first(), letter(), std::nullopt, false, original);
  // Halfway through the delay of 10 seconds, so the item is still pending when undo() runs.
  w.tickFor(5);
  w.engine().undo();
  EXPECT_EQ(w.engine().toastText(), "Sending cancelled");
  ASSERT_EQ(w.reopened.size(), 1);
  const ComposeDraft &d = w.reopened.first();
  EXPECT_EQ(d.accountID, "acct1");
  ASSERT_EQ(d.to.size(), 2);
  EXPECT_EQ(d.to[0].email, "bob@example.net");
  EXPECT_EQ(d.to[0].name.value_or(""), "Bob");
  ASSERT_EQ(d.cc.size(), 1);
  EXPECT_TRUE(d.bcc.isEmpty());
  EXPECT_EQ(d.subject, "Quarterly figures");
  EXPECT_TRUE(d.plain.contains("the figures are attached."));
  EXPECT_TRUE(d.html.contains("<p>Hello Bob,</p>"));
  ASSERT_EQ(d.attachments.size(), 1);
  EXPECT_EQ(d.attachments[0].filename, "figures.csv");
  EXPECT_EQ(d.replyToMessageID.value_or(""), original.id);

  // This takes the clock to 25 seconds after the send, well past the moment the item would have
  // been due.
  w.tickFor(20);
  w.waitForSends();
  EXPECT_TRUE(w.server.messages().isEmpty());
  EXPECT_TRUE(w.store().outbox().isEmpty());
}

// One way for a delivery to fail. `configure` changes the options before the server is built, and
// `error` need only be part of the stored text. The time-out is shortened just for the server that
// stays silent, since that case has to wait it out.
struct FailureCase {
  const char *name;
  std::function<void(SMTPServer::Options &)> configure;
  QString error;
  double sendTimeout = 30;
};

TEST(Outbox, FailuresLeaveTheItemFailedWithTheServersTextAndRetrySendsItOnce) {
  const QList<FailureCase> cases = {
      {"refused sender", [](SMTPServer::Options &o) { o.refuseMail = "550 5.7.1 Sender not allowed"; },
       "550 5.7.1 Sender not allowed"},
      {"dropped mid-DATA", [](SMTPServer::Options &o) { o.dropInData = true; },
       "The mail server closed the connection."},
      {"never answers the dot", [](SMTPServer::Options &o) { o.silentAfterData = true; },
       "The mail server didn't answer in time.", 3},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    SMTPServer::Options o = users();
    c.configure(o);
    // Each case has a world named after it and a server of its own, so no row or message carries
    // over to the next case.
    OutboxWorld w(QString("outbox-fail-") + c.name, o, c.sendTimeout);
    ASSERT_TRUE(w.server.isRunning());
    w.engine().send(w.world.accounts.first(), letter("Budget"), std::nullopt, false, std::nullopt);
    w.tickFor(10);
    w.waitForSends();
    // The item must end in the failed state, not vanish or return to pending: Retry finds it by
    // its id.
    const QList<OutboxItem> failed = w.store().outbox("failed");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].error.value_or("").contains(c.error)) << failed[0].error.value_or("").toStdString();
    EXPECT_EQ(w.engine().toastText(), "Couldn't send “Budget”: " + *failed[0].error);
    EXPECT_EQ(w.engine().toastSymbol(), "exclamationmark.triangle");
    EXPECT_EQ(w.engine().outbox().size(), 1) << "a failed item is listed for Retry";
    EXPECT_TRUE(w.world.sync().appended.empty());

    // Never again on its own.
    w.tickFor(40);
    w.waitForSends();
    EXPECT_EQ(w.store().outbox("failed").size(), 1);

    // Retry against a server that works: delivered once.
    SMTPServer good(users());
    ASSERT_TRUE(good.isRunning());
    // The new account keeps the same id, and the queued item names its account by id, so the retry
    // goes to the working server.
    w.world.accounts = {smtpAccount(good)};
    w.engine().setAccounts(w.world.accounts);
    w.useServer(good);
    w.engine().retrySend(failed[0].id);
    // One second is enough because a retry does not wait out the undo delay of 10 seconds again.
    w.tickFor(1);
    w.waitForSends();
    EXPECT_EQ(good.messages().size(), 1);
    EXPECT_TRUE(w.store().outbox().isEmpty());
    // Further ticks would bring a second copy if the delivered item were still queued.
    w.tickFor(5);
    w.waitForSends();
    EXPECT_EQ(good.messages().size(), 1);
  }
}

TEST(Outbox, CancelOrRetryWhileSendingChangesNothingAndTheMessageGoesOnce) {
  OutboxWorld w("outbox-race");
  ASSERT_TRUE(w.server.isRunning());
  w.engine().send(w.world.accounts.first(), letter(), std::nullopt, false, std::nullopt);
  const QString id = *w.engine().lastQueued();
  // From here until the cancel, the retry and the undo have all been tried, waitForSends() is not
  // called, so each of them meets a row that is still being sent.
  w.tickFor(10);
  ASSERT_EQ(w.store().outbox("sending").size(), 1);
  EXPECT_FALSE(w.engine().cancelSend(id));
  // If this put the row back to pending, a later tick would deliver a second copy. The three ticks
  // below give such a copy the chance to show up.
  w.engine().retrySend(id);
  EXPECT_EQ(w.store().outbox("sending").size(), 1);
  w.engine().undo();  // the undo entry of the send: a cancel, refused too
  w.tickFor(3);
  w.waitForSends();
  EXPECT_TRUE(w.reopened.isEmpty());
  EXPECT_EQ(w.server.messages().size(), 1);
  EXPECT_FALSE(w.engine().cancelSend(id)) << "the row is gone after the send";
}

// Undo of a send that has begun, or is done, can no longer call it back:
// it says so and confirms no undo.
TEST(Outbox, UndoOfASendThatAlreadyLeftSaysItIsTooLate) {
  // The two cases differ in what undo() finds: a row in the sending state, or no row at all. Both
  // must give the same answer.
  const struct {
    const char *name;
    bool delivered;
  } cases[] = {{"in flight", false}, {"delivered", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OutboxWorld w(QString("outbox-late-undo-") + (c.delivered ? "delivered" : "flight"));
    ASSERT_TRUE(w.server.isRunning());
    w.engine().send(w.world.accounts.first(), letter(), std::nullopt, false, std::nullopt);
    w.tickFor(10);
    ASSERT_EQ(w.store().outbox("sending").size(), 1);
    if (c.delivered) {
      w.waitForSends();
      ASSERT_EQ(w.server.messages().size(), 1);
    }
    w.engine().undo();
    EXPECT_EQ(w.engine().toastText(), "Undo isn't available any more for that change");
    EXPECT_EQ(w.engine().toastSymbol(), "arrow.uturn.backward");
    EXPECT_FALSE(w.engine().toastUndoable());
    // In the first case the delivery ends only here, so the checks below also show that its end
    // does not reopen the draft.
    w.waitForSends();
    EXPECT_EQ(w.server.messages().size(), 1) << "sent once all the same";
    EXPECT_TRUE(w.reopened.isEmpty());
    EXPECT_NE(w.engine().toastText(), "Undid send");
  }
}

TEST(Outbox, ScheduledSendIsListedAndSendNowSendsItWithItsReminder) {
  OutboxWorld w("outbox-later");
  ASSERT_TRUE(w.server.isRunning());
  MailMessage original = w.world.put("acct1", "INBOX", 3, "Quarterly figures");
  const QDateTime monday = w.world.clock.now().addDays(7);
  w.engine().send(w.world.accounts.first(), letter(), monday, true, original);
  EXPECT_TRUE(w.engine().toastText().startsWith("Scheduled for "));
  EXPECT_FALSE(w.engine().toastUndoable());
  EXPECT_TRUE(w.engine().undoStack().isEmpty());
  const QList<OutboxItem> listed = w.engine().outbox();
  ASSERT_EQ(listed.size(), 1);
  // The summary names the To recipients only, by address where there is no name, while the
  // recipients list also holds Cc and Bcc: two names here against four addresses.
  EXPECT_EQ(listed[0].toSummary, "Bob, carol@example.net");
  EXPECT_EQ(listed[0].recipients.size(), 4);
  ASSERT_TRUE(listed[0].remindIfNoReplyAt);
  // With the reminder set to 3 days and the send 7 days ahead, it falls 10 days from now, not 3.
  EXPECT_EQ(*listed[0].remindIfNoReplyAt, monday.addDays(3)) << "counted from the send time";
  // fromString() gives a null UUID for text it cannot parse, so this checks that the id is well
  // formed.
  EXPECT_TRUE(QUuid::fromString(listed[0].id).isNull() == false);
  EXPECT_EQ(listed[0].id, listed[0].id.toUpper());

  // On a pending item retrySend() means send now: it goes out at the next tick, a week early.
  w.engine().retrySend(listed[0].id);
  w.tickFor(1);
  w.waitForSends();
  ASSERT_EQ(w.server.messages().size(), 1);
  EXPECT_NE(w.engine().toastText(), "Sent") << "only the Sending… notice turns into Sent";
  // Delivering a reply marks the original as answered in the store, and the flag call below passes
  // the same change to the sync.
  EXPECT_TRUE(w.store().message(original.id)->answered);
  const auto flagCalls = w.world.sync().callsOf("flag");
  ASSERT_EQ(flagCalls.size(), 1u);
  EXPECT_EQ(flagCalls[0].flag, "\\Answered");
  const auto reminders = w.store().queryReminders("SELECT * FROM reminders WHERE done=0");
  ASSERT_EQ(reminders.size(), 1);
  EXPECT_EQ(std::get<0>(reminders[0]), "<figures-1@example.org>");
  EXPECT_EQ(std::get<2>(reminders[0]), "Bob, carol@example.net");
}

TEST(Outbox, ZeroDelayShowsNoNoticeAndSendsOnTheNextTick) {
  OutboxWorld w("outbox-zero");
  ASSERT_TRUE(w.server.isRunning());
  // This must come after the world is built, because its constructor sets the delay to 10.
  Prefs::shared().setUndoSendSeconds(0);
  w.engine().send(w.world.accounts.first(), letter(), std::nullopt, false, std::nullopt);
  EXPECT_FALSE(w.engine().hasToast());
  EXPECT_TRUE(w.engine().undoStack().isEmpty());
  EXPECT_TRUE(w.engine().outbox().isEmpty()) << "waiting out the delay is not listed";
  w.tickFor(1);
  w.waitForSends();
  EXPECT_EQ(w.server.messages().size(), 1);

  // Two items due in the same tick are both in flight at once.
  w.engine().send(w.world.accounts.first(), letter("First"), std::nullopt, false, std::nullopt);
  w.engine().send(w.world.accounts.first(), letter("Second"), std::nullopt, false, std::nullopt);
  w.tickFor(1);
  EXPECT_EQ(w.engine().sendingCount(), 2);
  w.waitForSends();
  // The server keeps all it has received, so the counts add up: one from the first send and two
  // from this tick.
  EXPECT_EQ(w.server.messages().size(), 3);
  EXPECT_EQ(w.engine().sendingCount(), 0);

  // A short delay: the Sending… notice is still up and turns into Sent.
  Prefs::shared().setUndoSendSeconds(2);
  w.engine().send(w.world.accounts.first(), letter(), std::nullopt, false, std::nullopt);
  w.tickFor(2);
  w.waitForSends();
  EXPECT_EQ(w.server.messages().size(), 4);
  EXPECT_EQ(w.engine().toastText(), "Sent");
  EXPECT_EQ(w.engine().toastSymbol(), "checkmark.circle");
  // The tests below that use a bare EngineWorld do not set the delay themselves, so the shared
  // value is put back.
  Prefs::shared().setUndoSendSeconds(10);
}

}  // namespace

// Without a server: the rows a previous run left behind.
TEST(OutboxRecovery, AnItemLeftSendingBecomesFailedAndIsNeverResentOnItsOwn) {
  EngineWorld world("outbox-interrupted");
  OutboxItem item;
  item.id = "A1B2";
  item.account = "acct1";
  item.raw = letter().build();
  item.recipients = {"bob@example.net"};
  // The item is a minute overdue, so only its status can keep the ticks from sending it.
  item.sendAt = world.clock.now().addSecs(-60);
  item.status = "sending";
  item.subject = "Budget";
  item.messageID = "<b@example.org>";
  world.store->saveOutboxItem(item);
  std::atomic<int> attempts = 0;
  OutboxTransport t;
  // Stands in for a server: a delivery asks for the credential, so counting the calls counts
  // attempts, and the throw ends one before any connection.
  t.credential = [&](const Account &) -> QString {
    ++attempts;
    throw MailNetError::auth("no");
  };
  world.engine->setOutboxTransport(t);
  world.engine->start();
  for (int i = 0; i < 5; ++i) {
    world.clock.advance(1000);
    world.engine->tick();
  }
  world.settle();
  const QList<OutboxItem> failed = world.store->outbox("failed");
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].error.value_or("").contains("interrupted"));
  EXPECT_EQ(attempts.load(), 0);
  EXPECT_EQ(world.engine->outbox().size(), 1) << "listed for the user to retry";
}

namespace {

// What this thread has read from files so far (the kernel's count, cache or not).
qint64 bytesReadByThisThread() {
  // Linux keeps this counter per thread. Where it cannot be read the result is -1, which fails the
  // test at its first check instead of passing as nothing read.
  QFile f("/proc/thread-self/io");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

}  // namespace

// The Scheduled count and the listing run on the GUI thread at every
// revision: they must not read the queued messages themselves.
TEST(OutboxRecovery, CountingAndListingTheOutboxReadNoMessageBytes) {
  EngineWorld world("outbox-listing");
  const int items = 8;
  // 4 MiB for each message, 32 MiB in all. Reading even one of them would exceed the 1 MiB allowed
  // below.
  const QByteArray big(4 << 20, 'x');
  for (int i = 0; i < items; ++i) {
    OutboxItem item;
    item.id = QString("ITEM-%1").arg(i);
    item.account = "acct1";
    item.raw = "Subject: Big\r\n\r\n" + big;
    item.recipients = {"bob@example.net"};
    item.sendAt = world.clock.now().addDays(1 + i);
    // The failed item also has the earliest send time, so sorting by date alone would put it
    // first; the test wants it last.
    item.status = i == 0 ? "failed" : "pending";
    item.error = i == 0 ? std::optional<QString>("550 no") : std::nullopt;
    item.subject = QString("Big %1").arg(i);
    item.messageID = QString("<big-%1@example.org>").arg(i);
    ASSERT_TRUE(world.store->saveOutboxItem(item));
  }
  ASSERT_EQ(world.engine->outbox().size(), items);  // the store's first use prepares it
  // A new connection, so that nothing of the file is in SQLite's own cache
  // (which would hold all of it).
  world.engine.reset();
  world.store = std::make_unique<MailStore>(world.dbPath);
  world.restart();
  const qint64 before = bytesReadByThisThread();
  ASSERT_GE(before, 0);
  // The count takes in the pending items only, 7 of 8, while the listing also shows the failed
  // one.
  EXPECT_EQ(world.engine->count(Mailbox::scheduled(), false), items - 1);
  const QList<OutboxItem> listed = world.engine->outbox();
  // The counter covers the calling thread alone, so the measure holds because both calls do their
  // reading on it.
  const qint64 read = bytesReadByThisThread() - before;
  ASSERT_EQ(listed.size(), items);
  EXPECT_EQ(listed.last().id, "ITEM-0") << "failed items after the scheduled ones";
  EXPECT_EQ(listed.last().error.value_or(""), "550 no");
  EXPECT_EQ(listed.first().subject, "Big 1");
  EXPECT_LT(read, 1 << 20) << "the queued messages hold " << items * big.size() << " bytes";

  // Looked up by id, an item still has its message: cancelling reopens it.
  QList<ComposeDraft> reopened;
  ComposeHooks::setOpenComposeWindow([&](const ComposeDraft &d) { reopened << d; });
  EXPECT_TRUE(world.engine->cancelSend("ITEM-3"));
  // The hook refers to a local list, so it is cleared before that list goes out of scope.
  ComposeHooks::setOpenComposeWindow({});
  ASSERT_EQ(reopened.size(), 1);
  // The row's own subject is "Big 3"; getting "Big" shows that the draft is built from the stored
  // message, not from the row's columns.
  EXPECT_EQ(reopened[0].subject, "Big");
  EXPECT_EQ(world.store->outbox().size(), items - 1);
}

// A line break inside an address would start a header of its own. send() refuses the message at
// once, with no tick needed, and leaves no row and no undo entry, unlike a failed delivery, which
// keeps its item for Retry.
TEST(OutboxRecovery, AMessageWhoseAddressWouldAddAHeaderLineIsNotQueued) {
  EngineWorld world("outbox-refused");
  MessageBuilder b = letter("Budget");
  b.bcc = {Address{std::nullopt, "eve@example.net\r\nBcc: spy@evil.example"}};
  world.engine->send(world.accounts.first(), b, std::nullopt, false, std::nullopt);
  EXPECT_TRUE(world.store->outbox().isEmpty());
  EXPECT_TRUE(world.engine->toastText().startsWith("Couldn't send “Budget”: ")) << world.engine->toastText().toStdString();
  EXPECT_TRUE(world.engine->undoStack().isEmpty());
}

TEST(OutboxRecovery, AMissingCredentialFailsTheItemWithItsText) {
  EngineWorld world("outbox-nocred");
  OutboxTransport t;
  // The lookup fails before any connection is made, so no server is needed, and the text thrown
  // here must reach both the item and the notice unchanged.
  t.credential = [](const Account &) -> QString { throw MailNetError::auth("No password is saved for this account."); };
  world.engine->setOutboxTransport(t);
  world.engine->start();
  Prefs::shared().setUndoSendSeconds(0);
  world.engine->send(world.accounts.first(), letter("Budget"), std::nullopt, false, std::nullopt);
  world.clock.advance(1000);
  world.engine->tick();
  // The bound is in real time, since the failure is reported through the event loop and not by the
  // manual clock.
  QDeadlineTimer deadline(10'000);
  while (world.engine->sendingCount() > 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  world.settle();
  const QList<OutboxItem> failed = world.store->outbox("failed");
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed[0].error.value_or(""), "No password is saved for this account.");
  EXPECT_EQ(world.engine->toastText(), "Couldn't send “Budget”: No password is saved for this account.");
  Prefs::shared().setUndoSendSeconds(10);
}
