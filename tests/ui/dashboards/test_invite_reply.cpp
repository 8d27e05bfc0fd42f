// Answering an invitation, read back at a real SMTP server (aiosmtpd) by
// Python's email package and python3-icalendar: the reply's structure and
// calendar, two answers to one event, and the answers that must send
// nothing at all.
#include "ui/thread/invite_card.h"

#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/invite_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quirn;
using namespace quirn::test;

namespace {

// Milliseconds, the upper bound for deliver(). Its loop ends earlier once the messages are there.
constexpr int kWait = 60'000;

// What the receiving side reads out of one delivered reply.
const char *kReadReply = R"(
import sys, json, email, email.policy, icalendar
raw = sys.stdin.buffer.read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
parts = list(msg.iter_parts()) if msg.is_multipart() else []
cal = [p for p in parts if p.get_content_type() == 'text/calendar'][0]
data = cal.get_payload(decode=True)
rest = data.replace(b'\r\n', b'')
ics = icalendar.Calendar.from_ical(data)
ev = ics.walk('VEVENT')[0]
att = ev.get('ATTENDEE')
atts = att if isinstance(att, list) else [att]
stamp = ev['DTSTAMP'].dt
print(json.dumps({
  'type': msg.get_content_type(),
  'parts': [p.get_content_type() for p in parts],
  'method': cal.get_param('method'),
  'cte': cal['Content-Transfer-Encoding'],
  'inReplyTo': msg['In-Reply-To'],
  'references': msg['References'].split(),
  'subject': str(msg['Subject']),
  'from': msg['From'].addresses[0].addr_spec,
  'text': parts[0].get_content(),
  'crlf': data.endswith(b'\r\n') and b'\n' not in rest and b'\r' not in rest,
  'METHOD': str(ics['METHOD']),
  'attendees': [str(a) for a in atts],
  'partstat': atts[0].params.get('PARTSTAT'),
  'cn': atts[0].params.get('CN'),
  'sequence': int(ev['SEQUENCE']),
  'utcStamp': stamp.utcoffset() is not None and stamp.utcoffset().total_seconds() == 0,
  'uid': str(ev['UID']),
  'organizer': str(ev['ORGANIZER']),
  'summary': str(ev['SUMMARY']),
}))
)";

// Pipes the raw message into the script and parses the JSON it prints. If the script fails, the
// failure is recorded and an empty object comes back, so the field checks after it fail instead of
// crashing.
QJsonObject readReply(const QByteArray &raw) {
  const PythonResult r = runPython(kReadReply, {}, raw);
  EXPECT_TRUE(r.ok()) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out).object();
}

// An engine whose one account sends through the SMTP peer, undo send off.
struct ReplyWorld {
  // Declared before the world, so its host and port exist when the constructor sets up the
  // account, and it outlives the engine that sends to it. The lambda fills the options inside the
  // initializer.
  SMTPServer smtp{[] {
    SMTPServer::Options so;
    so.users = QJsonObject{{"ann", "s3cret"}};
    return so;
  }()};
  EngineWorld w;

  // The account is changed first, restart() then brings the engine up with it, and the transport
  // is set last so that it lands on the engine the tests use.
  explicit ReplyWorld(const QString &name, const QString &displayName = "Ann Lee") : w(name) {
    w.accounts[0].displayName = displayName;
    w.accounts[0].email = "ann@example.com";
    w.accounts[0].smtp = {smtp.host(), smtp.plainPort(), ConnectionSecurity::startTLS};
    w.accounts[0].username = "ann";
    w.restart();
    OutboxTransport t;
    t.credential = [](const Account &) { return QStringLiteral("s3cret"); };
    // The peer's certificate is not signed by an authority the system knows, so its own CA must be
    // added for STARTTLS to verify.
    t.extraCaCertificates = smtp.caCertificates();
    w.engine->setOutboxTransport(t);
    Prefs::shared().setRSVPAnswers({});
  }

  // Stores the message as the sync would, headers first and the body with the calendar after, then
  // reads it back so that calendarInvite comes from the store. If the read finds nothing, the
  // fallback copy has no invite and the caller's ASSERT stops the test.
  MailMessage invitation(const QString &text) {
    const MailMessage m = w.put("acct1", "INBOX", 1, "Invitation: Team sync", FolderRole::inbox, [&](MailMessage &m) {
      m.from = Address{QString("Carol"), "carol@example.org"};
      m.to = {Address{std::nullopt, "Ann@Example.com"}};
      m.messageID = "<inv-1@example.org>";
      m.references = {"<root@example.org>"};
    });
    // The calendar part arrives with the body, as the sync stores it.
    MailStore::LoadedBody body;
    body.text = body.fullText = "You are invited.";
    body.invite = text;
    EXPECT_TRUE(w.store->storeLoadedBody(m.id, body));
    return w.store->message(m.id).value_or(m);
  }

  // Runs the outbox until `n` messages reached the server (or the bound).
  bool deliver(int n) {
    w.clock.advance(1000);
    w.engine->tick();
    QDeadlineTimer deadline(kWait);
    while ((w.engine->sendingCount() > 0 || smtp.messages().size() < n) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return smtp.messages().size() == n;
  }
};

// Each row has its own world and server, so the first message there is this row's reply. The
// checks go from the local effects of respond() to the envelope and then to the parsed content.
TEST(InviteReply, EachAnswerReachesTheOrganizerAsACalendarReply) {
  struct Row {
    const char *answer;
    const char *subject;
    const char *text;
  };
  // The subject uses the answer's short label, the text a whole sentence, which differ most for
  // TENTATIVE: "Tentative" against "tentatively accepted".
  const Row rows[] = {
      {"ACCEPTED", "Accepted: Team sync", "Ann Lee has accepted your invitation to Team sync."},
      {"TENTATIVE", "Tentative: Team sync", "Ann Lee has tentatively accepted your invitation to Team sync."},
      {"DECLINED", "Declined: Team sync", "Ann Lee has declined your invitation to Team sync."},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.answer);
    ReplyWorld world(QString("invite-reply-") + r.answer);
    ASSERT_TRUE(world.smtp.isRunning()) << world.smtp.error().toStdString();
    const MailMessage m = world.invitation(inviteText());
    ASSERT_TRUE(m.calendarInvite);
    const auto event = Invitation::parse(*m.calendarInvite);
    ASSERT_TRUE(event);
    ASSERT_TRUE(InviteCard::respond(*world.w.engine, *event, m, r.answer));
    // The answer is saved and the toast set by respond() itself, before anything is delivered.
    EXPECT_EQ(InviteCard::savedAnswer("ev-1@example.org").value_or("-"), r.answer);
    EXPECT_EQ(world.w.engine->toastText(),
              "Replied " + Invitation::answerLabel(QString(r.answer)).value_or("-") + " to \u201CTeam sync\u201D");
    ASSERT_TRUE(world.deliver(1));

    const SMTPServer::Message got = world.smtp.messages().first();
    EXPECT_EQ(got.from, "ann@example.com");
    EXPECT_EQ(got.to, QStringList({"carol@example.org"}));
    const QJsonObject o = readReply(got.data);
    EXPECT_EQ(o["from"].toString(), "Ann@Example.com") << "the address the invitation came to";
    EXPECT_EQ(o["type"].toString(), "multipart/alternative");
    EXPECT_EQ(o["parts"].toArray(), QJsonArray({"text/plain", "text/calendar"}));
    EXPECT_EQ(o["method"].toString(), "REPLY");
    // Base64 carries the calendar's CR LF endings through mail transport unchanged.
    EXPECT_EQ(o["cte"].toString(), "base64");
    EXPECT_EQ(o["inReplyTo"].toString(), "<inv-1@example.org>");
    // The invitation's own references come first and its message id last, so the organizer's mail
    // program can put the reply into the same thread.
    EXPECT_EQ(o["references"].toArray(), QJsonArray({"<root@example.org>", "<inv-1@example.org>"}));
    EXPECT_EQ(o["subject"].toString(), r.subject);
    EXPECT_EQ(o["text"].toString().trimmed(), r.text);
    // The flag is true only if the data ends in CR LF and no lone CR or LF remains once all CR LF
    // pairs are taken out.
    EXPECT_TRUE(o["crlf"].toBool()) << "CR LF lines and a final CR LF";
    EXPECT_EQ(o["METHOD"].toString(), "REPLY");
    EXPECT_EQ(o["attendees"].toArray(), QJsonArray({"mailto:Ann@Example.com"}));
    EXPECT_EQ(o["partstat"].toString(), r.answer);
    EXPECT_EQ(o["cn"].toString(), "Ann Lee");
    EXPECT_EQ(o["sequence"].toInt(), 2);
    // iCalendar requires DTSTAMP in UTC, so a local or floating time would be wrong.
    EXPECT_TRUE(o["utcStamp"].toBool());
    EXPECT_EQ(o["uid"].toString(), "ev-1@example.org");
    EXPECT_EQ(o["organizer"].toString(), "mailto:carol@example.org");
    EXPECT_EQ(o["summary"].toString(), "Team sync");
  }
}

// Answers are kept by event UID, so a second answer replaces the stored one, yet both replies
// still have to reach the organizer.
TEST(InviteReply, YesThenNoSendsTwoRepliesAndKeepsDeclined) {
  ReplyWorld world("invite-reply-twice");
  ASSERT_TRUE(world.smtp.isRunning());
  const MailMessage m = world.invitation(inviteText());
  ASSERT_TRUE(m.calendarInvite);
  const auto event = Invitation::parse(*m.calendarInvite);
  ASSERT_TRUE(event);
  ASSERT_TRUE(InviteCard::respond(*world.w.engine, *event, m, "ACCEPTED"));
  ASSERT_TRUE(InviteCard::respond(*world.w.engine, *event, m, "DECLINED"));
  EXPECT_EQ(world.w.engine->toastText(), "Replied Declined to \u201CTeam sync\u201D");
  // Comparing the whole map also shows that the first answer left no entry of its own.
  EXPECT_EQ(Prefs::shared().rsvpAnswers(), (StringMap{{"ev-1@example.org", "DECLINED"}}));
  ASSERT_TRUE(world.deliver(2));
  QStringList partstats;
  for (const SMTPServer::Message &got : world.smtp.messages()) partstats << readReply(got.data)["partstat"].toString();
  // The two sends may finish in either order, so the answers are sorted before they are compared.
  partstats.sort();
  EXPECT_EQ(partstats, QStringList({"ACCEPTED", "DECLINED"}));
}

TEST(InviteReply, TheAttendeeAndTheSummaryStayOnTheirLines) {
  // No display name: an empty CN, and the text starts with the address. A
  // summary holding a line break and an ATTENDEE line of its own must not
  // give the organizer a second attendee.
  ReplyWorld world("invite-reply-lines", "");
  ASSERT_TRUE(world.smtp.isRunning());
  // The doubled backslash puts a literal \n into the calendar text, the iCalendar escape for a
  // line break, which the parser turns into a real one.
  const MailMessage m = world.invitation(inviteText(
      {"SUMMARY:Plans\\nATTENDEE;PARTSTAT=DECLINED:mailto:spy@evil.example",
       "ORGANIZER:mailto:carol@example.org"}));
  ASSERT_TRUE(m.calendarInvite);
  const auto event = Invitation::parse(*m.calendarInvite);
  ASSERT_TRUE(event);
  // Without a real line break in the summary, the checks on the reply would prove nothing.
  ASSERT_TRUE(event->summary.contains('\n'));
  ASSERT_TRUE(InviteCard::respond(*world.w.engine, *event, m, "ACCEPTED"));
  ASSERT_TRUE(world.deliver(1));
  const QJsonObject o = readReply(world.smtp.messages().first().data);
  EXPECT_EQ(o["attendees"].toArray(), QJsonArray({"mailto:Ann@Example.com"}));
  EXPECT_EQ(o["partstat"].toString(), "ACCEPTED");
  // A reply without CN yields null, which toString() turns into "absent". Only a CN that is
  // present and empty passes.
  EXPECT_EQ(o["cn"].toString("absent"), "");
  // The line break has to be escaped again in the reply for the reader to get the same summary
  // back.
  EXPECT_EQ(o["summary"].toString(), event->summary);
  EXPECT_TRUE(o["crlf"].toBool());
  EXPECT_TRUE(o["text"].toString().startsWith("Ann@Example.com has accepted")) << o["text"].toString().toStdString();
}

// Each row stops the reply at a different point. In all of them respond() must return false, save
// no answer and leave the outbox empty.
TEST(InviteReply, NothingIsSentOrRecordedWhereNoReplyCanGo) {
  struct Row {
    const char *name;
    QStringList eventLines;
    QString account;
    bool toast;  // the engine says why
    bool storeFails = false;
  };
  const QList<Row> rows = {
      {"an organizer that is no address", {"SUMMARY:Team sync", "ORGANIZER;CN=\"Sales: East\":mailto:sales@example.org"},
       "acct1", true},
      {"no organizer", {"SUMMARY:Team sync"}, "acct1", false},
      {"the account is gone", {"SUMMARY:Team sync", "ORGANIZER:mailto:carol@example.org"}, "gone", false},
      {"the store cannot keep the reply", {"SUMMARY:Team sync", "ORGANIZER:mailto:carol@example.org"}, "acct1", true,
       true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ReplyWorld world(QString("invite-refused-") + QString(r.name).replace(' ', '-'));
    ASSERT_TRUE(world.smtp.isRunning());
    MailMessage m = world.invitation(inviteText(r.eventLines));
    // Only this copy names the other account; the stored message stays under acct1.
    m.account = r.account;
    // The database refuses the outbox row, as a full disk would.
    if (r.storeFails) {
      // Created after the invitation is stored, and it blocks inserts into the outbox alone, so
      // the failure comes exactly when the reply is to be kept.
      ASSERT_TRUE(world.w.store->run(
          "CREATE TRIGGER refuse_outbox BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    ASSERT_TRUE(m.calendarInvite);
    const auto event = Invitation::parse(*m.calendarInvite);
    ASSERT_TRUE(event);
    EXPECT_FALSE(InviteCard::respond(*world.w.engine, *event, m, "ACCEPTED"));
    // An answer saved without a queued reply would tell the user it was sent and take away the
    // buttons.
    EXPECT_FALSE(InviteCard::savedAnswer("ev-1@example.org"));
    EXPECT_TRUE(world.w.store->outbox().isEmpty());
    if (r.toast)
      EXPECT_TRUE(world.w.engine->toastText().startsWith("Couldn't send")) << world.w.engine->toastText().toStdString();
    else
      EXPECT_EQ(world.w.engine->toastText(), "");
    // Gives a wrongly queued reply its chance to go out, without which an empty server would say
    // little.
    world.w.clock.advance(1000);
    world.w.engine->tick();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(world.smtp.messages().isEmpty());
    // Stricter than counting messages: no SMTP session may even have named a recipient.
    for (const QJsonObject &e : world.smtp.events()) EXPECT_NE(e["event"].toString(), "rcpt");
  }
}

}  // namespace
