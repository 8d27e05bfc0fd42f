// The calendar's rules apart from the view: grid cells under each first
// weekday, titles in two locales, which meetings the day list keeps and how
// it groups them, and when a row is live or over.
#include "ui/dashboards/calendar_logic.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quirn;
using CalendarLogic::Item;

namespace {

// The uid doubles as summary and message id, so a failed check on a list of rows can name its
// meetings by uid alone. Start and end stay optional because the rules under test treat a missing
// end, or no times at all, as cases of their own.
Item meeting(const QString &uid, std::optional<QDateTime> start, std::optional<QDateTime> end, bool allDay = false) {
  Invitation inv;
  inv.uid = uid;
  inv.summary = uid;
  inv.start = std::move(start);
  inv.end = std::move(end);
  inv.allDay = allDay;
  MailMessage m;
  m.id = uid;
  return {inv, m};
}

// The default locale belongs to the whole process. The destructor puts the C locale back, not the
// one set before, and does so even when an ASSERT leaves the scope early; without it later tests
// would read titles in the last row's language.
class LocaleGuard {
 public:
  explicit LocaleGuard(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

TEST(CalendarLogic, CellsUnderEachFirstWeekday) {
  struct Row {
    const char *name;
    QDate month;
    Qt::DayOfWeek first;
    int blanks;
    int days;
  };
  // Blanks are the steps from the first weekday to the weekday of the 1st, with Qt counting Monday
  // as 1 and Sunday as 7. February 2026 begins on a Sunday: Monday first gives 7 - 1 = 6, Saturday
  // first 7 - 6 = 1. August 2026 begins on a Saturday: Sunday first gives 6 - 7 + 7 = 6.
  const Row rows[] = {
      {"the 1st on the first weekday has no blanks", QDate(2026, 6, 1), Qt::Monday, 0, 30},
      {"Monday first, a month that begins on a Sunday: six", QDate(2026, 2, 1), Qt::Monday, 6, 28},
      {"Sunday first, a month that begins on a Saturday: six", QDate(2026, 8, 1), Qt::Sunday, 6, 31},
      {"Sunday first, a month that begins on a Sunday: none", QDate(2026, 2, 1), Qt::Sunday, 0, 28},
      {"Saturday first, a Sunday start: one", QDate(2026, 2, 1), Qt::Saturday, 1, 28},
      {"a leap February has 29 days", QDate(2028, 2, 1), Qt::Monday, 1, 29},
      {"a day inside the month gives the whole month", QDate(2026, 2, 17), Qt::Monday, 6, 28},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const QList<std::optional<QDate>> cells = CalendarLogic::cells(r.month, r.first);
    // An ASSERT, since the checks below index by r.blanks and a shorter list would be read past
    // its end. The exact size also rules out blank cells after the last day.
    ASSERT_EQ(cells.size(), r.blanks + r.days);
    for (int i = 0; i < r.blanks; ++i) EXPECT_FALSE(cells[i].has_value()) << i;
    ASSERT_TRUE(cells[r.blanks].has_value());
    EXPECT_EQ(*cells[r.blanks], QDate(r.month.year(), r.month.month(), 1));
    ASSERT_TRUE(cells.last().has_value());
    EXPECT_EQ(cells.last()->day(), r.days) << "no days of the next month";
    // Subtracting 1 makes the weekday zero-based for the modulo, and adding 1 brings it back to
    // Qt's 1 to 7. Saturday first with one blank: (6 - 1 + 1) % 7 + 1 = 7, a Sunday.
    EXPECT_EQ(cells[r.blanks]->dayOfWeek(), (int(r.first) - 1 + r.blanks) % 7 + 1) << "the 1st under its weekday";
  }
}

TEST(CalendarLogic, LocaleTitlesAndWeekdays) {
  struct Row {
    const char *locale;
    QString month;      // December 2026
    QString day;        // Wednesday, 23 December 2026
    QStringList weekdays;
  };
  // The two locales begin the week on different days, Sunday and Monday, so the symbols must be
  // turned to the first weekday as well as translated.
  const Row rows[] = {
      {"en_US", "December 2026", "Wednesday, December 23", {"S", "M", "T", "W", "T", "F", "S"}},
      {"de_DE", "Dezember 2026", "Mittwoch, 23. Dezember", {"M", "D", "M", "D", "F", "S", "S"}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.locale);
    // monthTitle and dayTitle take no locale, so the default set here is the one way to steer
    // them.
    LocaleGuard guard(r.locale);
    EXPECT_EQ(CalendarLogic::monthTitle(QDate(2026, 12, 1)), r.month);
    // The second date stands for today. The 1st is far enough from the 23rd that neither "Today"
    // nor "Tomorrow" applies and the full title comes out.
    EXPECT_EQ(CalendarLogic::dayTitle(QDate(2026, 12, 23), QDate(2026, 12, 1)), r.day);
    // A default-built QLocale copies the default of that moment, so it has to come after the
    // guard.
    const QLocale locale;
    EXPECT_EQ(CalendarLogic::weekdaySymbols(locale, locale.firstDayOfWeek()), r.weekdays);
  }
  EXPECT_EQ(CalendarLogic::dayTitle(QDate(2026, 12, 23), QDate(2026, 12, 23)), "Today");
  EXPECT_EQ(CalendarLogic::dayTitle(QDate(2026, 12, 24), QDate(2026, 12, 23)), "Tomorrow");
  EXPECT_EQ(CalendarLogic::dayTitle(QDate(2027, 1, 1), QDate(2026, 12, 31)), "Tomorrow") << "across the year";
}

TEST(CalendarLogic, DayListKeepsAndGroups) {
  const QDate day(2026, 3, 10);
  const QDateTime at(day, QTime(12, 0));
  // "no-end-yesterday" starts ten minutes before midnight. The half hour that rowState grants a
  // meeting without an end would carry it into the 10th, but this list takes the start as the end
  // and drops it.
  const QList<Item> all = {
      meeting("ended-yesterday", QDateTime(day.addDays(-1), QTime(9, 0)), QDateTime(day.addDays(-1), QTime(10, 0))),
      meeting("over-midnight", QDateTime(day.addDays(-1), QTime(23, 0)), QDateTime(day, QTime(1, 0))),
      meeting("no-end-yesterday", QDateTime(day.addDays(-1), QTime(23, 50)), std::nullopt),
      meeting("ends-at-midnight", QDateTime(day.addDays(-1), QTime(23, 0)), day.startOfDay()),
      meeting("today", QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 30))),
      meeting("today-2", QDateTime(day, QTime(15, 0)), std::nullopt),
      meeting("tomorrow", QDateTime(day.addDays(1), QTime(9, 0)), std::nullopt),
      meeting("neither", std::nullopt, std::nullopt),
  };
  const QList<Item> kept = CalendarLogic::fromDay(all, day);
  QStringList uids;
  for (const Item &i : kept) uids << i.first.uid;
  EXPECT_EQ(uids, (QStringList{"over-midnight", "ends-at-midnight", "today", "today-2", "tomorrow"}))
      << "what ends at or after the day's start, in order; a start alone counts as the end";
  const QList<CalendarLogic::DayItems> groups = CalendarLogic::groupByDay(kept, at);
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].day, day.addDays(-1)) << "a meeting over midnight stays under its start day";
  // Rows are indexes into kept, not into all: 0 and 1 are the two meetings that began on the 9th,
  // 2 and 3 those of the 10th.
  EXPECT_EQ(groups[0].rows, (QList<int>{0, 1}));
  EXPECT_EQ(groups[1].rows, (QList<int>{2, 3}));
  EXPECT_EQ(groups[2].day, day.addDays(1));
  const QSet<QDate> busy = CalendarLogic::busyDays(all);
  EXPECT_TRUE(busy.contains(day.addDays(-1))) << "a past meeting keeps its dot";
  // The 9th, 10th and 11th. Four meetings start on the 9th and count as one day; the one without
  // times adds none.
  EXPECT_EQ(busy.size(), 3);
}

TEST(CalendarLogic, LiveAndEndedAroundNow) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  struct Row {
    const char *name;
    qint64 start;               // seconds from now
    std::optional<qint64> end;  // seconds from now
    bool live;
    bool ended;
  };
  // A row goes live 600 seconds before its start, that second included, and a missing end counts
  // as start plus 1800 seconds. A start at -1801 therefore ends at -1 and is over, -1800 ends at 0
  // and is neither live nor over, and -1740 ends 60 seconds ahead and is live.
  const Row rows[] = {
      {"started 10 min ago, ends in 20", -600, 1200, true, false},
      {"starts in 9 minutes", 540, 2400, true, false},
      {"starts in exactly 10 minutes", 600, 2400, true, false},
      {"starts in 11 minutes", 660, 2400, false, false},
      {"no end: over 30 minutes after its start", -1801, std::nullopt, false, true},
      {"no end: ends exactly now", -1800, std::nullopt, false, false},
      {"no end: still on 29 minutes in", -1740, std::nullopt, true, false},
      {"ends exactly now: neither", -3600, 0, false, false},
      {"ended a second ago", -3600, -1, false, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const Item item = meeting("m", now.addSecs(r.start),
                              r.end ? std::optional<QDateTime>(now.addSecs(*r.end)) : std::nullopt);
    const CalendarLogic::RowState s = CalendarLogic::rowState(item.first, now, QLocale::c());
    EXPECT_EQ(s.live, r.live);
    EXPECT_EQ(s.ended, r.ended);
  }
  const Item allDay = meeting("a", now.date().startOfDay(), std::nullopt, true);
  EXPECT_EQ(CalendarLogic::rowState(allDay.first, now, QLocale::c()).startText, "All day");
}

TEST(CalendarLogic, Subline) {
  struct Row {
    const char *name;
    std::optional<Address> organizer;
    std::optional<QString> location;
    QString text;
  };
  // The dot stands only between two parts that are both there. A missing name and an empty one
  // both fall back to the address, and an empty location counts as none.
  const Row rows[] = {
      {"name and place", Address{QString("Ada"), "ada@example.org"}, QString("Room 4"), "Ada \u00B7 Room 4"},
      {"an empty name gives the address", Address{QString(""), "ada@example.org"}, std::nullopt, "ada@example.org"},
      {"a link as location is not shown", Address{std::nullopt, "a@example.org"}, QString("https://zoom.us/j/1"),
       "a@example.org"},
      {"no organizer, no location", std::nullopt, QString(""), ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Invitation inv;
    inv.organizer = r.organizer;
    inv.location = r.location;
    EXPECT_EQ(CalendarLogic::subline(inv), r.text);
  }
}

}  // namespace
