// The brief's rules apart from the view: which meetings come up (over a real
// store), the greeting by the hour, the summary line, what counts as unread
// or a recent receipt, and what the AI is given.
#include "ui/dashboards/brief_logic.h"
#include "ui/dashboards/daily_brief.h"

#include "engine/mail_engine.h"
#include "model/account.h"
#include "store/mail_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// The UTC form of an iCalendar time, such as 20260504T090000Z. Without toUTC() the local digits
// would carry a Z and name another instant wherever the local zone is not UTC.
QString stamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// An unseen inbox message in a thread of its own, as the id doubles as thread and subject. The uid
// is not set here: a test that stores several messages has to give each its own.
MailMessage message(const QString &id, const QDateTime &date) {
  MailMessage m;
  m.id = id;
  m.account = QStringLiteral("acc1");
  m.folder = QStringLiteral("INBOX");
  m.folderRole = FolderRole::inbox;
  m.messageID = QStringLiteral("<%1@example.org>").arg(id);
  m.threadID = id;
  m.subject = id;
  m.from = Address{QStringLiteral("Org"), QStringLiteral("org@example.org")};
  m.date = date.toUTC();
  return m;
}

TEST(BriefLogic, MeetingWindowOverTheStore) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  MailStore store(dir.filePath(QStringLiteral("mail.sqlite")));
  // Noon leaves room on both sides: the meeting that began 61 minutes ago is still today's, so it
  // is the hour that leaves it out and not the date.
  const QDateTime now(QDate::currentDate(), QTime(12, 0));
  // Local midnight that ends tomorrow. The window stops just before it: 23:59 tomorrow is in, this
  // instant is out.
  const QDateTime afterTomorrow = now.date().addDays(2).startOfDay();
  struct Stored {
    const char *id;
    const char *uid;
    qint64 receivedAgo;  // seconds before now
    QDateTime start;
  };
  // The window is applied before the newest message of an event is picked. For u5 both starts lie
  // inside, so the update wins. For u6 the newer message moves the meeting to next week, outside
  // the window, so the older request is the one that shows. Mail received 20 days ago still
  // counts, 22 days ago no longer.
  const QList<Stored> stored = {
      {"started-50-min-ago", "u1", 3600, now.addSecs(-50 * 60)},
      {"started-61-min-ago", "u2", 3600, now.addSecs(-61 * 60)},
      {"23-59-tomorrow", "u3", 3600, afterTomorrow.addSecs(-60)},
      {"midnight-after-tomorrow", "u4", 3600, afterTomorrow},
      {"request", "u5", 7200, now.addSecs(3 * 3600)},
      {"update", "u5", 600, now.addSecs(4 * 3600)},
      {"moved-request", "u6", 7200, now.addSecs(5 * 3600)},
      {"moved-next-week", "u6", 600, now.addDays(7)},
      {"received-22-days-ago", "u7", 22 * 86400, now.addDays(1)},
      {"received-20-days-ago", "u8", 20 * 86400, now.addDays(1).addSecs(60)},
  };
  for (const Stored &s : stored) {
    MailMessage m = message(QString::fromLatin1(s.id), now.addSecs(-s.receivedAgo));
    // The row's position in the list makes the uid, 1000 for the first, so no two messages share
    // one. It works because s is a reference into the list and not a copy.
    m.uid = 1000 + int(&s - stored.data());
    // The rows received 600 seconds ago are the update of u5 and the move of u6; the update must
    // win from the trash too.
    m.folderRole = s.receivedAgo == 600 ? FolderRole::trash : FolderRole::inbox;  // any folder counts
    ASSERT_TRUE(store.upsertMessages(m));
    MailStore::LoadedBody body;
    body.text = QStringLiteral("invitation");
    body.fullText = body.text;
    // The UID ties a request to its later update, and DTSTART is what the window and the order go
    // by.
    body.invite = QStringLiteral("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:%1\r\nDTSTART:%2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                      .arg(QString::fromLatin1(s.uid), stamp(s.start));
    ASSERT_TRUE(store.storeLoadedBody(m.id, body));
  }
  QStringList ids;
  for (const DailyBrief::Meeting &meeting : DailyBrief::upcomingMeetings(store, now)) ids << meeting.message.id;
  EXPECT_EQ(ids, (QStringList{"started-50-min-ago", "update", "moved-request", "received-20-days-ago", "23-59-tomorrow"}))
      << "an hour back to the day after tomorrow, the newest message of an event inside it, earliest first";
}

TEST(BriefLogic, SortMeetingsIsStableWithMissingStartsLast) {
  const QDateTime at(QDate(2026, 5, 4), QTime(9, 0));
  auto meeting = [](const char *id, std::optional<QDateTime> start) {
    DailyBrief::Meeting m;
    m.message.id = QString::fromLatin1(id);
    m.event.start = start;
    return m;
  };
  struct Row {
    const char *name;
    QList<DailyBrief::Meeting> in;
    QStringList order;
  };
  // With x and y at the same time, w a second earlier goes first and x stays before y. A meeting
  // without a start goes behind even one 50 years off, and two such meetings keep their order.
  const QList<Row> rows = {
      {"earliest first", {meeting("b", at.addSecs(60)), meeting("a", at)}, {"a", "b"}},
      {"equal starts keep their order", {meeting("x", at), meeting("y", at), meeting("w", at.addSecs(-1))},
       {"w", "x", "y"}},
      {"no start counts as the far future", {meeting("none", std::nullopt), meeting("late", at.addYears(50))},
       {"late", "none"}},
      {"two without a start stay in order", {meeting("n1", std::nullopt), meeting("n2", std::nullopt), meeting("t", at)},
       {"t", "n1", "n2"}},
  };
  // Copied on purpose: sortMeetings() sorts the list it is given in place, and the table is const.
  for (Row r : rows) {
    SCOPED_TRACE(r.name);
    DailyBrief::sortMeetings(r.in);
    QStringList got;
    for (const DailyBrief::Meeting &m : r.in) got << m.message.id;
    EXPECT_EQ(got, r.order);
  }
}

// The brief asks only for mail of today and yesterday; it must list what the
// whole receipts list cut to those days lists.
TEST(BriefLogic, RecentReceiptsAreTheReceiptsOfTodayAndYesterday) {
  Account account;
  account.id = QStringLiteral("acc1");
  account.email = QStringLiteral("me@example.org");
  account.enabled = true;
  // The shared engine and store belong to the whole process, so accounts and mail set here outlast
  // this test.
  MailEngine::shared().setAccounts({account});
  const QDateTime now = QDateTime::currentDateTime();
  struct Stored {
    const char *id;
    const char *subject;
    QDateTime date;
  };
  // The days go by the calendar: 00:01 yesterday is in, 23:59 the day before is out. "Lunch?" is
  // recent enough but no receipt.
  const QList<Stored> stored = {
      {"receipt-today", "Your receipt", now.addSecs(-60)},
      {"invoice-yesterday-early", "Invoice 42", now.date().addDays(-1).startOfDay().addSecs(60)},
      {"order-day-before", "Order shipped", now.date().addDays(-1).startOfDay().addSecs(-60)},
      {"note-today", "Lunch?", now.addSecs(-120)},
  };
  for (const Stored &r : stored) {
    MailMessage m = message(QString::fromLatin1(r.id), r.date);
    m.uid = 2000 + int(&r - stored.data());
    m.subject = QString::fromLatin1(r.subject);
    ASSERT_TRUE(MailStore::shared().upsertMessages(m));
  }
  QStringList recent;
  for (const MailMessage &m : BriefLogic::recentReceipts(MailEngine::shared(), now)) recent << m.id;
  QStringList whole;
  for (const MailMessage &m : BriefLogic::receiptsOf(MailEngine::shared().messages(Mailbox::receipts(), std::nullopt, 30), now))
    whole << m.id;
  // Compared with a written-out list as well, since two empty lists would also equal each other.
  EXPECT_EQ(recent, (QStringList{"receipt-today", "invoice-yesterday-early"}));
  EXPECT_EQ(recent, whole);
}

TEST(BriefLogic, Greeting) {
  struct Row {
    int hour;
    const char *name;
    const char *text;
  };
  // The hours stand at the edges: 11 is still morning and 12 afternoon, 16 still afternoon and 17
  // evening, and midnight counts as morning. Without a name the comma goes too.
  const Row rows[] = {
      {11, "Ada", "Good morning, Ada"}, {12, "Ada", "Good afternoon, Ada"}, {16, "", "Good afternoon"},
      {17, "Ada", "Good evening, Ada"}, {0, "", "Good morning"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(BriefLogic::greeting(r.hour, QString::fromLatin1(r.name)), QString::fromLatin1(r.text));
  }
}

TEST(BriefLogic, SummaryLine) {
  struct Row {
    const char *name;
    int replies, unread, waiting, meetings;
    const char *text;
  };
  // Parts with a count of zero are left out and the rest keep the order answer, unread, meetings.
  // The waiting count speaks only when the other three are zero, so 5 waiting beside 2 replies is
  // not said. "meeting" is the one word that takes a plural.
  const Row rows[] = {
      {"nothing at all", 0, 0, 0, 0, "Nothing needs you right now. Enjoy the quiet."},
      {"the waiting count alone", 0, 0, 3, 0, "3 you're waiting on."},
      {"one meeting", 0, 0, 0, 1, "1 meeting coming up."},
      {"two meetings", 0, 0, 0, 2, "2 meetings coming up."},
      {"waiting beside others is not said", 2, 0, 5, 1, "2 to answer, 1 meeting coming up."},
      {"all three parts", 1, 4, 0, 3, "1 to answer, 4 unread, 3 meetings coming up."},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(BriefLogic::summaryLine(r.replies, r.unread, r.waiting, r.meetings), QString::fromLatin1(r.text));
  }
}

TEST(BriefLogic, ListsAndInput) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  MailMessage read = message("read", now);
  read.seen = true;
  MailMessage unseen = message("unseen", now);
  // Seen itself, but with two unread messages in its thread, which is enough to count as unread.
  MailMessage threadUnread = message("thread-unread", now);
  threadUnread.seen = true;
  threadUnread.threadUnread = 2;
  QStringList ids;
  for (const MailMessage &m : BriefLogic::unreadOf({read, unseen, threadUnread})) ids << m.id;
  EXPECT_EQ(ids, (QStringList{"unseen", "thread-unread"}));

  // From noon on the 10th, 23:55 on the 8th is just over 36 hours back and yet out, as the cut is
  // by calendar day and not by 48 hours. The subjects say nothing of receipts: receiptsOf() looks
  // at the date and leaves the choice of mail to its caller.
  const QList<MailMessage> receipts = {message("today", now.addSecs(-3600)),
                                       message("yesterday-early", QDateTime(now.date().addDays(-1), QTime(0, 5))),
                                       message("day-before", QDateTime(now.date().addDays(-2), QTime(23, 55)))};
  ids.clear();
  for (const MailMessage &m : BriefLogic::receiptsOf(receipts, now)) ids << m.id;
  EXPECT_EQ(ids, (QStringList{"today", "yesterday-early"}));

  ids.clear();
  // The first list goes in whole, then what the second adds: b and a are there already, so only c
  // joins.
  for (const MailMessage &m : BriefLogic::briefInput({message("a", now), message("b", now)},
                                                     {message("b", now), message("c", now), message("a", now)}))
    ids << m.id;
  EXPECT_EQ(ids, (QStringList{"a", "b", "c"})) << "each message once, at its first place";
}

TEST(BriefLogic, RowDetails) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  MailMessage sent = message("s", now);
  sent.folderRole = FolderRole::sent;
  // The first recipient has an empty name, so the address has to stand in for it; the second has a
  // name but is not looked at.
  sent.to = {Address{QString(""), QStringLiteral("bob@example.org")}, Address{QStringLiteral("Cy"), QStringLiteral("c@x")}};
  EXPECT_EQ(BriefLogic::avatarOf(sent).email, "bob@example.org") << "sent mail shows its first recipient";
  // Just the beginning is compared, because what follows "sent" depends on how the date is
  // written.
  EXPECT_TRUE(BriefLogic::waitingDetail(sent, now).startsWith("To bob@example.org \u00B7 sent "));
  MailMessage noTo = message("n", now);
  // With no recipient the name is empty, which leaves two blanks before the dot.
  EXPECT_TRUE(BriefLogic::waitingDetail(noTo, now).startsWith("To  \u00B7 sent "));
  // This one is not in the sent folder, so the avatar is the sender's.
  EXPECT_EQ(BriefLogic::avatarOf(noTo).email, "org@example.org");
  noTo.from.name = QString();
  EXPECT_EQ(BriefLogic::senderText(noTo), "org@example.org");
}

}  // namespace
