// Calendar invitations as mail carries them: folded lines, several events,
// zones, date-only and floating times, odd METHOD placement and organizers.
#include "model/invitation.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace quirn;

namespace {

// Wraps the property lines in one event, joined with CR LF and not folded. Lines in before stand
// ahead of the event and lines in after behind it. The default brings a METHOD, so a case about a
// missing method has to pass an empty list.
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
// Reads the digits in this machine's zone, so the expected instants move with TZ just as the
// parsed ones do.
QDateTime local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::systemTimeZone()).toUTC();
}

// Each fixture checks just the fields it is about. An ASSERT inside check leaves only that
// function, and the loop goes on to the next fixture.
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
         // Unfolding removes the line break and one blank or tab after it: "Team sy", CR LF, " nc"
         // gives "Team sync".
         EXPECT_EQ(i.summary, "Team sync");
         // A bare line feed folds as well. Only the tab is removed here, so the blank behind it
         // remains and separates "Room" from "4".
         EXPECT_EQ(i.location.value_or("-"), "Room 4");
         EXPECT_EQ(i.start, utc(2026, 3, 2, 9, 0));
       }},
      {"two events: only the first, METHOD after it unseen",
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:first\r\nSUMMARY:One\r\nEND:VEVENT\r\nMETHOD:CANCEL\r\n"
       "BEGIN:VEVENT\r\nUID:second\r\nSUMMARY:Two\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       [](const Invitation &i) {
         EXPECT_EQ(i.uid, "first");
         EXPECT_EQ(i.summary, "One");
         // Reading ends with the first event, so the CANCEL between the two events has no effect.
         EXPECT_EQ(i.method, "");
       }},
      {"METHOD inside the event counts, trimmed and upper-cased",
       cal({"UID:u", "METHOD: cancel ", "DTSTART:20260302T090000Z"}, {}),
       [](const Invitation &i) { EXPECT_EQ(i.method, "CANCEL"); }},
      {"TZID quoted and unquoted, winter in Berlin",
       cal({"UID:u", "DTSTART;TZID=\"Europe/Berlin\":20260115T090000", "DTEND;TZID=Europe/Berlin:20260115T100000"}),
       [](const Invitation &i) {
         // Berlin is one hour ahead of UTC in January, so 09:00 there is 08:00 UTC.
         EXPECT_EQ(i.start, utc(2026, 1, 15, 8, 0));
         EXPECT_EQ(i.end, utc(2026, 1, 15, 9, 0));
         EXPECT_FALSE(i.allDay);
       }},
      {"unknown TZID and floating times are local",
       cal({"UID:u", "DTSTART;TZID=Mars/Olympus:20260115T090000", "DTEND:20260115T100000"}),
       [](const Invitation &i) {
         // A zone that can't be resolved does not discard the time; its digits are taken as local,
         // like those of a time without a zone.
         EXPECT_EQ(i.start, local(2026, 1, 15, 9, 0));
         EXPECT_EQ(i.end, local(2026, 1, 15, 10, 0));
       }},
      {"date-only with VALUE=DATE is all-day local midnight",
       cal({"UID:u", "DTSTART;VALUE=DATE:20260320"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.start, local(2026, 3, 20, 0, 0));
         EXPECT_TRUE(i.allDay);
         // The parser leaves a missing end absent; endOrAssumed() works one out when asked.
         EXPECT_FALSE(i.end);
       }},
      {"date-only without VALUE is not all-day", cal({"UID:u", "DTSTART:20260320"}),
       [](const Invitation &i) {
         EXPECT_EQ(i.start, local(2026, 3, 20, 0, 0));
         // The start is the same as with VALUE=DATE, so the flag comes from the parameter and not
         // from the shape of the value.
         EXPECT_FALSE(i.allDay);
       }},
      {"VALUE=DATE-TIME with a time is not all-day", cal({"UID:u", "DTSTART;VALUE=DATE-TIME:20260320T101500Z"}),
       [](const Invitation &i) {
         // VALUE has to equal DATE; DATE-TIME merely begins with it and must not set the flag.
         EXPECT_FALSE(i.allDay);
         EXPECT_EQ(i.start, utc(2026, 3, 20, 10, 15));
       }},
      {"quoted CN with a comma, ROLE, upper-case MAILTO:",
       cal({"UID:u", "ORGANIZER;CN=\"Doe, Jane\";ROLE=CHAIR:MAILTO:jane@example.org"}),
       [](const Invitation &i) {
         ASSERT_TRUE(i.organizer);
         // The comma stands inside quotes and belongs to the name; the quotes themselves are
         // removed.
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
         // Without CN the name is absent rather than empty, a difference that the reply's CN
         // parameter depends on.
         EXPECT_FALSE(i.organizer->name);
       }},
      {"defaults: Event, sequence 0, no method", cal({"UID:u"}, {}),
       [](const Invitation &i) {
         EXPECT_EQ(i.summary, "Event");
         // The sequence is kept as text, and an event without one counts as "0".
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
    // raw holds the input as it came, with its folding and line ends.
    EXPECT_EQ(inv->raw, c.text);
    c.check(*inv);
  }
}

// Property names are found in any case, but the BEGIN:VEVENT line has to match exactly, without
// trailing blanks. An event without a UID line is refused even if other properties are present.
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

// A UID line with nothing after the colon still counts as present, so the event is accepted,
// unlike one with no such line.
TEST(Invitation, BareUidLineGivesAnEmptyUid) {
  const auto inv = Invitation::parse(cal({"UID:"}));
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->uid, "");
}

}  // namespace

// Times are built in their own zone whatever this machine's zone is: CTest
// runs these under TZ=Europe/Berlin and TZ=America/Santiago as well, where
// some of the digits fall in the local spring-forward gap.
TEST(InvitationZones, TimesAreBuiltInTheirOwnZone) {
  // Goes into the trace, so a failure shows under which zone the run took place.
  const QByteArray here = QTimeZone::systemTimeZoneId();
  struct Row {
    const char *name;
    QString line;
    QDateTime utcStart;
  };
  // On 29 March 2026 Berlin skips from 02:00 to 03:00. A Berlin 02:30 is therefore read with the
  // earlier offset of one hour and gives 01:30 UTC, while New York's 02:30 is four hours behind
  // UTC and gives 06:30. On 25 October 02:30 happens twice in Berlin; the first still has two
  // hours of offset, hence 00:30 UTC. Santiago's 00:30 on 6 September, read with four hours
  // behind, gives 04:30.
  const QList<Row> rows = {
      {"UTC digits in Berlin's gap", "DTSTART:20260329T023000Z", utc(2026, 3, 29, 2, 30)},
      {"New York time in Berlin's gap", "DTSTART;TZID=America/New_York:20260329T023000", utc(2026, 3, 29, 6, 30)},
      {"Berlin's own gap: the offset before it", "DTSTART;TZID=Europe/Berlin:20260329T023000", utc(2026, 3, 29, 1, 30)},
      {"Berlin's overlap: the first occurrence", "DTSTART;TZID=Europe/Berlin:20261025T023000", utc(2026, 10, 25, 0, 30)},
      {"Santiago's gap: the offset before it", "DTSTART;TZID=America/Santiago:20260906T003000",
       utc(2026, 9, 6, 4, 30)},
      {"a Windows zone name", "DTSTART;TZID=\"W. Europe Standard Time\":20260115T090000", utc(2026, 1, 15, 8, 0)},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SCOPED_TRACE(here.toStdString());
    const auto inv = Invitation::parse(cal({"UID:u", r.line}));
    ASSERT_TRUE(inv);
    ASSERT_TRUE(inv->start);
    EXPECT_EQ(*inv->start, r.utcStart);
  }
}

TEST(InvitationZones, ADateIsTheFirstMomentOfThatLocalDay) {
  // Santiago springs forward at midnight: that day begins at 01:00.
  const auto inv = Invitation::parse(cal({"UID:u", "DTSTART;VALUE=DATE:20260906"}));
  ASSERT_TRUE(inv);
  ASSERT_TRUE(inv->start);
  const QDateTime local = inv->start->toLocalTime();
  // Midnight read with the offset after the change would be 03:00 UTC, which is 23:00 on 5
  // September in Santiago, so the date is checked as well as the time.
  EXPECT_EQ(local.date(), QDate(2026, 9, 6));
  const bool santiago = QTimeZone::systemTimeZoneId() == "America/Santiago";
  EXPECT_EQ(local.time(), santiago ? QTime(1, 0) : QTime(0, 0));
  // Holds in whatever zone the run uses, while the line above fixes the hour as a plain number.
  EXPECT_EQ(*inv->start, QDate(2026, 9, 6).startOfDay(QTimeZone::systemTimeZone()).toUTC());
}

TEST(Invitation, AnEndIsAssumedOnlyWhereTheEventHasNone) {
  // Taken from the calendar instead of adding 24 hours, since a day with a clock change is 23 or
  // 25 hours long.
  const QDateTime dayAfter = QDate(2026, 3, 21).startOfDay(QTimeZone::systemTimeZone()).toUTC();
  struct Row {
    const char *name;
    QStringList lines;
    QDateTime end;
  };
  // DTEND of an all-day event is the first moment after it: 20 to 22 March covers two days. A
  // timed event at 09:00 without an end is assumed to last until 09:30. With no start there is
  // nothing to count from, and the result equals an invalid QDateTime.
  const QList<Row> rows = {
      {"all day without DTEND: to the day's end", {"DTSTART;VALUE=DATE:20260320"}, dayAfter},
      {"all day with DTEND", {"DTSTART;VALUE=DATE:20260320", "DTEND;VALUE=DATE:20260322"},
       QDate(2026, 3, 22).startOfDay(QTimeZone::systemTimeZone()).toUTC()},
      {"timed without DTEND: half an hour", {"DTSTART:20260320T090000Z"}, utc(2026, 3, 20, 9, 30)},
      {"timed with DTEND", {"DTSTART:20260320T090000Z", "DTEND:20260320T110000Z"}, utc(2026, 3, 20, 11, 0)},
      {"no start", {}, QDateTime()},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const auto inv = Invitation::parse(cal(QStringList{"UID:u"} + r.lines));
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->endOrAssumed(), r.end);
  }
}

TEST(InvitationReply, TheReplyCalendarLineByLine) {
  // The clock is given one hour ahead of UTC, so 09:05:07 has to appear as 080507Z in DTSTAMP.
  const QDateTime now(QDate(2026, 3, 2), QTime(9, 5, 7), QTimeZone(3600));
  const auto inv = Invitation::parse(
      cal({"UID:ev-1", "SEQUENCE:3", "SUMMARY:a\\, b", "ORGANIZER;CN=Carol:MAILTO:carol@example.org"}));
  ASSERT_TRUE(inv);
  // The organizer's own name is left out and MAILTO: is written in lower case. An attendee name
  // that is present but empty still gives CN="", whereas an absent one drops the parameter.
  EXPECT_EQ(inv->replyCalendar("ACCEPTED", QString(""), "ann@example.com", now),
            "BEGIN:VCALENDAR\r\nPRODID:-//Quirn//EN\r\nVERSION:2.0\r\nMETHOD:REPLY\r\nBEGIN:VEVENT\r\nUID:ev-1\r\n"
            "SEQUENCE:3\r\nDTSTAMP:20260302T080507Z\r\nORGANIZER:mailto:carol@example.org\r\n"
            "ATTENDEE;PARTSTAT=ACCEPTED;CN=\"\":mailto:ann@example.com\r\nSUMMARY:a, b\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
}

TEST(InvitationReply, OutsideTextCannotAddALine) {
  const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
  struct Row {
    const char *name;
    QString summary;
    std::optional<QString> attendeeName;
    QString summaryLine;
    QString attendeeLine;
  };
  // LF, CR LF, a lone CR and U+2028 each become the two characters \n. Backslashes have to be
  // doubled before that, or the one just inserted would be doubled too. In a quoted name there are
  // no such escapes, so quotes and line breaks are removed: the last row joins to "Ann AX-EVIL:1".
  const QList<Row> rows = {
      {"a line break and an ATTENDEE line in the summary", "Plans\nATTENDEE:mailto:spy@evil.example", QString("Ann"),
       "SUMMARY:Plans\\nATTENDEE:mailto:spy@evil.example", "ATTENDEE;PARTSTAT=DECLINED;CN=\"Ann\":mailto:a@example.com"},
      {"CR LF, a lone CR, and a Unicode line separator", "a\r\nb\rc\u2028d", std::nullopt, "SUMMARY:a\\nb\\nc\\nd",
       "ATTENDEE;PARTSTAT=DECLINED:mailto:a@example.com"},
      {"backslashes doubled before the escapes", "C:\\new\\\\x", QString(""), "SUMMARY:C:\\\\new\\\\\\\\x",
       "ATTENDEE;PARTSTAT=DECLINED;CN=\"\":mailto:a@example.com"},
      {"a name with quotes and a line break", "S", QString("Ann \"A\"\r\nX-EVIL:1"), "SUMMARY:S",
       "ATTENDEE;PARTSTAT=DECLINED;CN=\"Ann AX-EVIL:1\":mailto:a@example.com"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Filled in by hand so that raw line breaks reach the reply without passing the parser. No
    // organizer is set, so there is no ORGANIZER line and ATTENDEE sits at index 8, SUMMARY at 9.
    Invitation inv;
    inv.uid = "u";
    inv.sequence = "0";
    inv.summary = r.summary;
    const QString out = inv.replyCalendar("DECLINED", r.attendeeName, "a@example.com", now);
    const QStringList lines = out.split("\r\n");
    ASSERT_EQ(lines.size(), 13) << out.toStdString();  // 12 lines and the empty rest after the final CR LF
    EXPECT_EQ(lines[8], r.attendeeLine);
    EXPECT_EQ(lines[9], r.summaryLine);
    // Splitting at CR LF would not reveal a lone CR or LF inside a line; equal counts of 12 show
    // that each one belongs to a line end.
    EXPECT_EQ(out.count('\n'), 12);
    EXPECT_EQ(out.count('\r'), 12);
  }
}

// Only the three upper-case words have a label; another spelling, an empty answer and an absent
// one have none.
TEST(InvitationReply, AnswerLabels) {
  const QList<QPair<std::optional<QString>, std::optional<QString>>> rows = {
      {QString("ACCEPTED"), QString("Accepted")}, {QString("TENTATIVE"), QString("Tentative")},
      {QString("DECLINED"), QString("Declined")}, {QString("accepted"), std::nullopt},
      {QString(""), std::nullopt},                {std::nullopt, std::nullopt}};
  for (const auto &[word, label] : rows) EXPECT_EQ(Invitation::answerLabel(word), label) << word.value_or("(none)").toStdString();
}
