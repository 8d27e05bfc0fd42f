// Reply reminders and the invitation queries over stored mail.
#include "engine/mail_engine.h"
#include "protocols/message_builder.h"
#include "support/engine_world.h"

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::test;

namespace {

// Writes the reminder row straight into the table. The due time is relative to the world's test
// clock, so a negative dueInSecs is already overdue and 3600 falls due in an hour. The fixed "Bob"
// is the name the notification texts below expect.
void remind(EngineWorld &w, const QString &messageID, const QString &subject, double dueInSecs) {
  w.store->run("INSERT OR REPLACE INTO reminders(message_id, account, subject, to_summary, remind_at, done) "
               "VALUES(?,?,?,?,?,0)",
               {messageID, "acct1", subject, "Bob", toUnixSeconds(w.clock.now()) + dueInSecs});
}

// Each case stores one message, adds a reminder overdue by a second and checks twice. A reply
// counts through In-Reply-To or References, but not when its only copy sits in a Sent folder.
TEST(Reminders, FireOnlyWithoutAReplyOutsideSent) {
  struct Case {
    const char *name;
    QString messageID;
    std::function<void(EngineWorld &)> store;
    bool notified;
  };
  const QList<Case> cases = {
      {"reply in the inbox", "<m1@x>",
       [](EngineWorld &w) { w.put("acct1", "INBOX", 1, "Re", FolderRole::inbox, [](MailMessage &m) { m.inReplyTo = "<m1@x>"; }); },
       false},
      {"reply only in Sent", "<m1@x>",
       [](EngineWorld &w) { w.put("acct1", "Sent", 1, "Re", FolderRole::sent, [](MailMessage &m) { m.inReplyTo = "<m1@x>"; }); },
       true},
      {"id inside another message's References", "<m1@x>",
       [](EngineWorld &w) {
         // The id sits between two others, so a match on just the first or last reference would
         // miss it.
         w.put("acct1", "INBOX", 1, "Re", FolderRole::inbox, [](MailMessage &m) { m.references = {"<a@x>", "<m1@x>", "<b@x>"}; });
       },
       false},
      {"% and _ in the id are not wildcards", "<a_b%c@x>",
       [](EngineWorld &w) {
         // Read as a LIKE pattern, the reminder's id would match this one: _ takes X and % takes
         // YY. That would pass for a reply and silence the reminder, so a notification is
         // expected.
         w.put("acct1", "INBOX", 1, "Re", FolderRole::inbox, [](MailMessage &m) { m.references = {"<aXbYYc@x>"}; });
       },
       true},
      {"% and _ still match themselves", "<a_b%c@x>",
       [](EngineWorld &w) {
         // The counterpart to the case above: treating % and _ literally must not stop an
         // identical id from matching.
         w.put("acct1", "INBOX", 1, "Re", FolderRole::inbox, [](MailMessage &m) { m.references = {"<a_b%c@x>"}; });
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A world per case keeps one case's mail, reminders and notifications out of the next one's
    // counts.
    EngineWorld w(QString("reminders-") + c.name);
    c.store(w);
    remind(w, c.messageID, "Plans", -1);
    w.engine->checkReminders();
    if (c.notified) {
      // ASSERT rather than EXPECT, because the next lines index the list.
      ASSERT_EQ(w.services.notifications.size(), 1);
      EXPECT_EQ(w.services.notifications[0].first, "No reply yet");
      EXPECT_EQ(w.services.notifications[0].second, "Bob hasn't answered “Plans”.");
    } else {
      EXPECT_TRUE(w.services.notifications.isEmpty());
    }
    // Done either way: the next check is quiet.
    w.engine->checkReminders();
    EXPECT_EQ(w.services.notifications.size(), c.notified ? 1 : 0);
  }
}

TEST(Reminders, OnlyDueOnesFireAndEachOnce) {
  EngineWorld w("reminders-due");
  remind(w, "<a@x>", "A", -5);
  remind(w, "<b@x>", "B", -1);
  remind(w, "<c@x>", "C", 3600);
  w.engine->checkReminders();
  EXPECT_EQ(w.services.notifications.size(), 2);
  // Moves 3601 seconds on, one past C's due time. The total then goes from 2 to 3, which also
  // shows that A and B did not fire again.
  w.clock.advance(3601 * 1000);
  w.engine->checkReminders();
  ASSERT_EQ(w.services.notifications.size(), 3);
  EXPECT_EQ(w.services.notifications[2].second, "Bob hasn't answered “C”.");
}

TEST(Drafts, SavingForAnAccountThatIsNotRunningDoesNothing) {
  EngineWorld w("drafts-offline");
  MessageBuilder b;
  b.from = {QString("A"), "user1@example.test"};
  b.subject = "x";
  // Before start() the save is refused by its return value alone, with no toast. The same call
  // succeeds once the engine has started.
  EXPECT_FALSE(w.engine->saveDraft(w.accounts.first(), b));
  EXPECT_FALSE(w.engine->hasToast());
  w.engine->start();
  EXPECT_TRUE(w.engine->saveDraft(w.accounts.first(), b));
  // The toast and the appended message are checked only after the pending work has settled.
  w.settle();
  EXPECT_EQ(w.engine->toastText(), "Draft saved");
  ASSERT_EQ(w.sync().appended.size(), 1u);
  EXPECT_EQ(w.sync().appended[0].flags, QStringList({"\\Draft", "\\Seen"}));
}

// Builds a one-event calendar. The summary joins uid and sequence, as in "standup v2", so a test
// can tell from it which version was picked. The extra text lands directly before END:VEVENT, so
// it must be whole lines ending in \r\n.
QString invite(const QString &method, const QString &uid, int sequence, const QString &start, const QString &extra = {}) {
  return QString("BEGIN:VCALENDAR\r\nMETHOD:%1\r\nBEGIN:VEVENT\r\nUID:%2\r\nSEQUENCE:%3\r\nSUMMARY:%2 v%3\r\n"
                 "DTSTART:%4\r\n%5END:VEVENT\r\nEND:VCALENDAR\r\n")
      .arg(method, uid)
      .arg(sequence)
      .arg(start, extra);
}

// Stores a message dated ageMinutes before the test clock, then attaches the calendar text to its
// row.
MailMessage withInvite(EngineWorld &w, qint64 uid, const QString &cal, int ageMinutes,
                       FolderRole role = FolderRole::inbox) {
  const MailMessage m = w.put("acct1", role == FolderRole::inbox ? "INBOX" : "Other", uid,
                              "Invite " + QString::number(uid), role,
                              [&](MailMessage &m) { m.date = w.clock.now().addSecs(-60 * ageMinutes); });
  // The calendar text arrives with the body, after the headers.
  w.store->run("UPDATE messages SET invite=? WHERE id=?", {cal, m.id});
  // Read again from the store, since m was made before the update and lacks the invite.
  return *w.get(m.id);
}

TEST(Invitations, NewestVersionPerEventInStartOrder) {
  EngineWorld w("invitations-list");
  // Clock: 2026-03-02 09:00 UTC.
  withInvite(w, 1, invite("REQUEST", "standup", 0, "20260303T090000Z"), 30);
  // Sequence 2 wins for "standup", although the mail with sequence 1 is ten minutes newer.
  withInvite(w, 2, invite("REQUEST", "standup", 2, "20260303T100000Z"), 20);
  withInvite(w, 3, invite("REQUEST", "standup", 1, "20260303T093000Z"), 10);
  withInvite(w, 4, invite("REQUEST", "tie", 1, "20260302T120000Z", "LOCATION:old\r\n"), 50);
  // With equal sequences the later mail decides: 5 minutes old beats 50, so "new" is the location
  // listed.
  withInvite(w, 5, invite("REQUEST", "tie", 1, "20260302T120000Z", "LOCATION:new\r\n"), 5);
  withInvite(w, 6, invite("REQUEST", "gone", 0, "20260302T110000Z"), 40);
  // The higher-sequence CANCEL takes "gone" off the list altogether. The REPLY and the invitation
  // in the trash below are not listed either.
  withInvite(w, 7, invite("CANCEL", "gone", 1, "20260302T110000Z"), 1);
  withInvite(w, 8, invite("REPLY", "reply-only", 0, "20260302T110000Z"), 1);
  withInvite(w, 9, invite("REQUEST", "trashed", 0, "20260302T110000Z"), 1, FolderRole::trash);
  const auto list = w.engine->invitations();
  QStringList got;
  for (const auto &[inv, m] : list) got << inv.summary + "@" + inv.location.value_or("");
  // "tie" starts on 2 March at 12:00 and "standup" on 3 March at 10:00, so start order is the
  // reverse of the order they were stored in.
  EXPECT_EQ(got, QStringList({"tie v1@new", "standup v2@"}));
}

TEST(Invitations, AnInvitationChangedInPlaceIsReadAgain) {
  EngineWorld w("invitations-changed");
  const MailMessage m = withInvite(w, 1, invite("REQUEST", "moved", 0, "20260303T090000Z"), 30);
  // This first read has to come before the update: a result kept from it and keyed on the row
  // alone would then show up as the old time below.
  const auto before = w.engine->invitations();
  ASSERT_EQ(before.size(), 1);
  EXPECT_EQ(before.first().first.start, QDateTime(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC));
  // The same row, a new text: the update is what the list shows.
  ASSERT_TRUE(w.store->run("UPDATE messages SET invite=? WHERE id=?",
                           {invite("REQUEST", "moved", 1, "20260304T090000Z"), m.id}));
  const auto after = w.engine->invitations();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after.first().first.summary, "moved v1");
  EXPECT_EQ(after.first().first.start, QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC));
}

// With the clock at 09:00 UTC, a meeting without an end still counts 20 minutes after its start
// but not after 31. One with an end counts until then: 07:00 to 09:30 is still on.
TEST(Invitations, NextMeetingIsOnNowOrWithinTwelveHours) {
  struct Case {
    const char *name;
    QString cal;
    bool next;
  };
  // The all-day case rewrites DTSTART as a date-only value; it is not offered as the next meeting
  // even though it falls on the current day.
  const QList<Case> cases = {
      {"started 20 minutes ago, no end", invite("REQUEST", "u", 0, "20260302T084000Z"), true},
      {"started 31 minutes ago, no end", invite("REQUEST", "u", 0, "20260302T082900Z"), false},
      {"in progress with an end", invite("REQUEST", "u", 0, "20260302T070000Z", "DTEND:20260302T093000Z\r\n"), true},
      {"11 hours ahead", invite("REQUEST", "u", 0, "20260302T200000Z"), true},
      {"13 hours ahead", invite("REQUEST", "u", 0, "20260302T220000Z"), false},
      {"all-day today", invite("REQUEST", "u", 0, "20260302").replace("DTSTART:", "DTSTART;VALUE=DATE:"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w(QString("invitations-next-") + c.name);
    withInvite(w, 1, c.cal, 60);
    EXPECT_EQ(w.engine->nextMeeting().has_value(), c.next);
  }
}

}  // namespace
