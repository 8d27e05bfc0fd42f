// Calendar invitations as mail carries them: folded lines, several events,
// zones, date-only and floating times, odd METHOD placement and organizers.
#include "model/invitation.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace quirn;

namespace {

QString cal(const QStringList &eventLines, const QStringList &before = {"METHOD:REQUEST"},
            const QStringList &after = {}) {
  QStringList lines = {"BEGIN:VCALENDAR", "VERSION:2.0"};
  lines += before;
  lines << "BEGIN:VEVENT";
  lines += eventLines;
  lines << "END:VEVENT";
  lines += after;
  lines << "END:VCALENDAR";
  return lines.join("\r\n") + "\r\n";
}

QDateTime utc(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()); }
QDateTime local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::systemTimeZone()).toUTC();
}

struct Case {
  const char *name;
  QString text;
  std::function<void(const Invitation &)> check;
};

TEST(Invitation, ParsesTheFirstEventOfEachFixture) {
  const QList<Case> cases = {
      {"folded lines with space and tab",
       "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:abc\r\nSUMMARY:Team sy\r\n nc\r\nLOCATION:Room\n\t 4\r\n"
       "DTSTART:20260302T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       [](const Invitation &i) {
         EXPECT_EQ(i.summary, "Team sync");
         EXPECT_EQ(i.location.value_or("-"), "Room 4");
         EXPECT_EQ(i.start, utc(2026, 3, 2, 9, 0));
       }},
      {"two events: only the first, METHOD after it unseen",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:first\r\nSUMMARY:One\r\nEND:VEVENT\r\nMETHOD:CANCEL\r\n"
       "BEGIN:VEVENT\r\nUID:second\r\nSUMMARY:Two\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       [](const Invitation &i) {
         EXPECT_EQ(i.uid, "first");
         EXPECT_EQ(i.summary, "One");
         EXPECT_EQ(i.method, "");
       }},
      {"METHOD inside the event counts, trimmed and upper-cased",
       cal({"UID:u", "METHOD: cancel ", "DTSTART:20260302T090000Z"}, {}),
       [](const Invitation &i) { EXPECT_EQ(i.method, "CANCEL"); }},
      {"TZID quoted and unquoted, winter in Berlin",
       cal({"UID:u", "DTSTART;TZID=\"Europe/Berlin\":20260115T090000", "DTEND;TZID=Europe/Berlin:20260115T100000"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.start, utc(2026, 1, 15, 8, 0));
         EXPECT_EQ(i.end, utc(2026, 1, 15, 9, 0));
         EXPECT_FALSE(i.allDay);
       }},
      {"unknown TZID and floating times are local",
       cal({"UID:u", "DTSTART;TZID=Mars/Olympus:20260115T090000", "DTEND:20260115T100000"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.start, local(2026, 1, 15, 9, 0));
         EXPECT_EQ(i.end, local(2026, 1, 15, 10, 0));
       }},
      {"date-only with VALUE=DATE is all-day local midnight",
       cal({"UID:u", "DTSTART;VALUE=DATE:20260320"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.start, local(2026, 3, 20, 0, 0));
         EXPECT_TRUE(i.allDay);
         EXPECT_FALSE(i.end);
       }},
      {"date-only without VALUE is not all-day", cal({"UID:u", "DTSTART:20260320"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.start, local(2026, 3, 20, 0, 0));
         EXPECT_FALSE(i.allDay);
       }},
      {"VALUE=DATE-TIME with a time is not all-day", cal({"UID:u", "DTSTART;VALUE=DATE-TIME:20260320T101500Z"}),
       [](const Invitation &i) {
         EXPECT_FALSE(i.allDay);
         EXPECT_EQ(i.start, utc(2026, 3, 20, 10, 15));
       }},
      {"quoted CN with a comma, ROLE, upper-case MAILTO:",
       cal({"UID:u", "ORGANIZER;CN=\"Doe, Jane\";ROLE=CHAIR:MAILTO:jane@example.org"}),
       [](const Invitation &i) {
         ASSERT_TRUE(i.organizer);
         EXPECT_EQ(i.organizer->name.value_or("-"), "Doe, Jane");
         EXPECT_EQ(i.organizer->email, "jane@example.org");
       }},
      {"quoted CN with a colon is cut at the colon",
       cal({"UID:u", "ORGANIZER;CN=\"Sales: East\":mailto:sales@example.org"}),
       [](const Invitation &i) {
         ASSERT_TRUE(i.organizer);
         EXPECT_EQ(i.organizer->name.value_or("-"), "Sales");
         EXPECT_EQ(i.organizer->email, " East\":sales@example.org");
       }},
      {"organizer without CN", cal({"UID:u", "ORGANIZER:mailto:a@example.org"}),
       [](const Invitation &i) {
         ASSERT_TRUE(i.organizer);
         EXPECT_FALSE(i.organizer->name);
       }},
      {"defaults: Event, sequence 0, no method", cal({"UID:u"}, {}),
       [](const Invitation &i) {
         EXPECT_EQ(i.summary, "Event");
         EXPECT_EQ(i.sequence, "0");
         EXPECT_EQ(i.method, "");
         EXPECT_FALSE(i.location);
         EXPECT_FALSE(i.organizer);
         EXPECT_FALSE(i.start);
       }},
      {"escapes: comma, semicolon, newline; others kept",
       cal({"UID:u", "SUMMARY:a\\, b\\; c\\nd \\N e"}),
       [](const Invitation &i) { EXPECT_EQ(i.summary, "a, b; c\nd \\N e"); }},
      {"first SUMMARY wins, also inside a nested alarm",
       cal({"UID:u", "BEGIN:VALARM", "SUMMARY:Alarm", "END:VALARM", "SUMMARY:Real"}),
       [](const Invitation &i) { EXPECT_EQ(i.summary, "Alarm"); }},
      {"VTIMEZONE before the event adds nothing",
       cal({"UID:u"}, {"METHOD:REQUEST", "BEGIN:VTIMEZONE", "DTSTART:19701025T030000", "END:VTIMEZONE"}),
       [](const Invitation &i) { EXPECT_FALSE(i.start); }},
      {"lower-case property names are found", cal({"uid:low", "dtstart:20260302T090000Z", "sequence:2"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.uid, "low");
         EXPECT_EQ(i.sequence, "2");
         EXPECT_TRUE(i.start);
       }},
      {"an unconvertible date leaves start absent", cal({"UID:u", "DTSTART:tomorrow"}),
       [](const Invitation &i) { EXPECT_FALSE(i.start); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Invitation> inv = Invitation::parse(c.text);
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->raw, c.text);
    c.check(*inv);
  }
}

TEST(Invitation, YieldsNothingWithoutAUsableEvent) {
  const QList<QPair<const char *, QString>> cases = {
      {"empty", ""},
      {"no event", "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n"},
      {"event without UID", cal({"SUMMARY:x"})},
      {"lower-case BEGIN:vevent", "BEGIN:vevent\r\nUID:u\r\nEND:vevent\r\n"},
      {"BEGIN:VEVENT with trailing blanks", "BEGIN:VEVENT  \r\nUID:u\r\nEND:VEVENT\r\n"},
  };
  for (const auto &[name, text] : cases) EXPECT_FALSE(Invitation::parse(text)) << name;
}

TEST(Invitation, BareUidLineGivesAnEmptyUid) {
  const auto inv = Invitation::parse(cal({"UID:"}));
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->uid, "");
}

}  // namespace
