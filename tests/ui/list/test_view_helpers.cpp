// Shared helpers of the views: scaled fonts, initials, avatar colours, day
// labels, row texts, click selection and the choice of panes.
#include "ui/list/list_logic.h"
#include "ui/list/message_list_model.h"
#include "ui/theme/theme.h"
#include "ui/theme/view_helpers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace quirn;

namespace {

TEST(ScaledFonts, RoundHalvesToEvenAndClampTheScale) {
  struct Case {
    double base, scale;
    int size;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 10.5 goes down to 10 and 13.5 up to 14, both to the even neighbour; 10 × 1.25 is 12.5 and
  // gives 12, while 11 × 1.25 is 13.75 and gives 14. A scale of zero, below zero or NaN counts as
  // 1, so 13 stays 13.
  const QList<Case> cases = {{13, 1.0, 13},  {10.5, 1.0, 10}, {13.5, 1.0, 14}, {10, 1.25, 12}, {11, 1.25, 14},
                             {13, 1.2, 16},  {10, 1.2, 12},   {13, 0, 13},     {13, -1, 13},   {13, nan, 13},
                             {12.5, 1.0, 12}};
  for (const Case &c : cases) EXPECT_EQ(scaledFontSize(c.base, c.scale), c.size) << c.base << " × " << c.scale;
}

// Spaces, underscores and the @ part the text, a hyphen does not: jean-luc is one piece. A piece
// that starts with a digit is skipped, which leaves only T for the password team, and with no
// piece left the result is a question mark.
TEST(Initials, PiecesStartingWithALetter) {
  const QList<std::pair<QString, QString>> cases = {
      {"Ada Lovelace", "AL"}, {"ada_lovelace", "AL"}, {"jean-luc picard", "JP"}, {"1password team", "T"},
      {"émile zola", "ÉZ"},   {"  ", "?"},            {"123 456", "?"},          {"bob@example.org", "BE"},
      {"", "?"}};
  for (const auto &[text, initials] : cases) EXPECT_EQ(initialsOf(text), initials) << text.toStdString();
}

TEST(AvatarColours, HashOfTheLowerCaseAddress) {
  // The first argument is the starting value, and an empty text returns it unchanged.
  EXPECT_EQ(Avatar::colorHash(7, ""), 7u);
  EXPECT_EQ(Avatar::colorFor(""), Theme::rgb(0.45, 0.52, 0.62));
  EXPECT_EQ(Avatar::colorFor("Ada@Example.org"), Avatar::colorFor("ada@example.org"));
  // Code points, not UTF-16 units: one astral character is one step.
  EXPECT_EQ(Avatar::colorHash(0, QString::fromUcs4(U"\U0001F600", 1)), 0x1F600u);
}

TEST(DayLabels, RowsAndSections) {
  // Five minutes after midnight, so that calendar days and elapsed hours disagree: 23:59 on the
  // first is only six minutes back and still has to read Yesterday.
  const QDateTime now(QDate(2025, 1, 2), QTime(0, 5));
  struct Case {
    QDateTime date;
    QString row, section;
  };
  const QList<Case> cases = {
      {QDateTime(QDate(2025, 1, 1), QTime(23, 59)), "Yesterday", "Yesterday"},
      // A day and a half back: a weekday, though it lies in another year.
      {QDateTime(QDate(2024, 12, 31), QTime(12, 0)), QLocale().dayName(2, QLocale::ShortFormat), "Tuesday"},
      {QDateTime(QDate(2024, 12, 20), QTime(9, 0)), QLocale().toString(QDate(2024, 12, 20), QLocale::ShortFormat),
       "December 2024"},
      {QDateTime(QDate(2025, 1, 5), QTime(9, 0)), "Sun", "Sunday"},
  };
  // The current time is passed in, so the results do not depend on the day the test runs.
  for (const Case &c : cases) {
    EXPECT_EQ(relativeDayLabel(c.date, now), c.row) << c.date.toString().toStdString();
    EXPECT_EQ(ListLogic::dayTitle(c.date, now), c.section) << c.date.toString().toStdString();
  }
  // Eight days back within the same year gives day and month without the year, unlike the December
  // case above, which is titled by month and year.
  const QDateTime midyear(QDate(2025, 6, 20), QTime(12, 0));
  EXPECT_EQ(ListLogic::dayTitle(midyear.addDays(-8), midyear), "12 June");
  EXPECT_EQ(ListLogic::dayTitle(midyear.addSecs(-3600), midyear), "Today");
}

// Only the first recipient has a name; the others have none at all. The sender is the same for
// every count, and a count of 0 leaves the recipient list empty.
MailMessage sentTo(int recipients, FolderRole role) {
  MailMessage m;
  m.folderRole = role;
  m.from = Address{QString("Me"), "me@example.org"};
  for (int i = 0; i < recipients; ++i) m.to << Address{i == 0 ? std::optional<QString>("Ada") : std::nullopt,
                                                       QString("p%1@example.org").arg(i)};
  return m;
}

TEST(RowTexts, CorrespondentAvatarSubjectSnippet) {
  struct Case {
    const char *name;
    MailMessage m;
    QString compact, wide, avatar;
  };
  // The name is present but empty, which is not the same as no name; the address has to stand in
  // for it here too.
  MailMessage noName;
  noName.from = Address{QString(""), "x@example.org"};
  // The number after the plus counts the recipients beyond the first: three give +2. The wide form
  // drops it, and for a draft it shows the sender instead. Without recipients the avatar falls
  // back to the sender's address.
  const QList<Case> cases = {
      {"sent to three", sentTo(3, FolderRole::sent), "To Ada +2", "To Ada", "p0@example.org"},
      {"sent to nobody", sentTo(0, FolderRole::sent), "To —", "To —", "me@example.org"},
      {"draft", sentTo(2, FolderRole::drafts), "To Ada +1", "Me", "me@example.org"},
      {"sender with an empty name", noName, "x@example.org", "x@example.org", "x@example.org"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ListLogic::correspondent(c.m, false), c.compact) << c.name;
    EXPECT_EQ(ListLogic::correspondent(c.m, true), c.wide) << c.name;
    EXPECT_EQ(ListLogic::avatarAddress(c.m).email, c.avatar) << c.name;
  }
  MailMessage m;
  EXPECT_EQ(ListLogic::subjectText(m), "(No subject)");
  // Only an empty subject gets the placeholder; one made of spaces is shown as it is.
  m.subject = "   ";
  EXPECT_EQ(ListLogic::subjectText(m), "   ");
  m.snippet = "<p>Hello   <b>there</b></p>\n\n<p>friend</p>";
  EXPECT_EQ(ListLogic::snippetText(m), "Hello there friend");
  // The message itself is read, but one unread message in its thread is enough to show the row as
  // unread.
  m.seen = true;
  m.threadUnread = 1;
  EXPECT_TRUE(ListLogic::isUnread(m));
}

TEST(HeaderTexts, TitlesCountsGreeting) {
  EXPECT_EQ(ListLogic::title(Mailbox::role(FolderRole::spam)), "Junk");
  // The slash at the end is ignored, the last part of the path is taken, and its modified UTF-7 is
  // decoded: &AOQ- is ä.
  EXPECT_EQ(ListLogic::title(Mailbox::folder("a", "Work/Projects &AOQ-t/")), "Projects ät");
  EXPECT_EQ(ListLogic::title(Mailbox::allInboxes()), "Inbox");
  EXPECT_EQ(ListLogic::title(Mailbox::person("ada@example.org"), "Ada"), "Ada");
  EXPECT_EQ(ListLogic::title(Mailbox::person("ada@example.org")), "ada@example.org");

  struct Case {
    Mailbox box;
    qint64 count, unread;
    QString text;
  };
  // An empty mailbox shows no count even with 3 unread given, and zero unread is left out of the
  // text. The mailbox of awaited replies has its own wording, ignores the unread number and has a
  // text for zero.
  const QList<Case> cases = {
      {Mailbox::allInboxes(), 0, 3, ""},
      {Mailbox::allInboxes(), 1, 0, "1 conversation"},
      {Mailbox::allInboxes(), 400, 12, "400 conversations, 12 unread"},
      {Mailbox::needsReply(), 0, 0, "Nothing waiting on you"},
      {Mailbox::needsReply(), 5, 2, "5 waiting on your answer"},
  };
  for (const Case &c : cases) EXPECT_EQ(ListLogic::headerCounts(c.box, c.count, c.unread), c.text);

  // 5, 12 and 17 are the first hours of their greetings; 4 still belongs to the evening.
  const QList<std::pair<int, QString>> hours = {
      {4, "Good evening"}, {5, "Good morning"}, {12, "Good afternoon"}, {17, "Good evening"}};
  for (const auto &[hour, text] : hours) EXPECT_EQ(ListLogic::greetingText(hour, ""), text);
  EXPECT_EQ(ListLogic::greetingText(9, ListLogic::firstNameOf("  Ada  Lovelace")), "Good morning, Ada");
}

TEST(ClickSelection, ModifiersAndAnchor) {
  // The order of this list decides what lies between the anchor and the clicked row.
  const QStringList rows = {"a", "b", "c", "d", "e"};
  using M = ListLogic::Modifier;
  struct Case {
    const char *name;
    QSet<QString> selection;
    std::optional<QString> anchor;
    QString id;
    M mod;
    QSet<QString> expected;
    std::optional<QString> expectedAnchor;
  };
  // A shift click replaces the selection by the range and keeps the anchor, so the next one can
  // span from the same row. A command click moves the anchor even when it removes the row. An
  // anchor that is unset or no longer among the rows turns a shift click into a plain one.
  const QList<Case> cases = {
      {"plain click selects alone", {"a", "b"}, "a", "c", M::none, {"c"}, "c"},
      {"command adds", {"a"}, "a", "c", M::command, {"a", "c"}, "c"},
      {"command removes", {"a", "c"}, "a", "c", M::command, {"a"}, "c"},
      {"shift below the anchor", {"b"}, "b", "d", M::shift, {"b", "c", "d"}, "b"},
      {"shift above the anchor", {"d"}, "d", "b", M::shift, {"b", "c", "d"}, "d"},
      {"shift without anchor", {}, std::nullopt, "c", M::shift, {"c"}, "c"},
      {"shift with a vanished anchor", {"z"}, "z", "c", M::shift, {"c"}, "c"},
  };
  for (const Case &c : cases) {
    const ListLogic::Click r = ListLogic::click(c.selection, c.anchor, c.id, rows, c.mod);
    EXPECT_EQ(r.selection, c.expected) << c.name;
    EXPECT_EQ(r.anchor, c.expectedAnchor) << c.name;
  }
}

TEST(PaneChoice, LayoutsAndTheWideBreakpoint) {
  using P = ListLogic::Pane;
  struct Case {
    const char *name;
    Mailbox box;
    QString layout;
    double width;
    bool current;
    P pane;
    double reader;
  };
  // From 820 the wide layout shows both panes, below it one. The reader takes 45 percent of the
  // width, 450 of 1000 and 630 of 1400, but at 820 that would be 369 and 360 is expected, which
  // leaves 460 for the list. A width of 0 goes with every other layout here.
  const QList<Case> cases = {
      {"panels", Mailbox::allInboxes(), "panels", 900, false, P::listAndReader, 0},
      {"wide at 819", Mailbox::allInboxes(), "wide", 819, false, P::list, 0},
      {"wide at 819 with a message", Mailbox::allInboxes(), "wide", 819, true, P::conversation, 0},
      {"wide at 820", Mailbox::allInboxes(), "wide", 820, false, P::listAndReader, 360},
      {"wide at 1000", Mailbox::allInboxes(), "wide", 1000, true, P::listAndReader, 450},
      {"wide at 1400", Mailbox::allInboxes(), "wide", 1400, false, P::listAndReader, 630},
      {"today", Mailbox::allInboxes(), "today", 1400, false, P::list, 0},
      {"today with a message", Mailbox::allInboxes(), "today", 1400, true, P::conversation, 0},
      {"a dashboard wins", Mailbox::calendar(), "panels", 1400, true, P::dashboard, 0},
  };
  for (const Case &c : cases) {
    const auto r = ListLogic::choosePane(c.box, c.layout, c.width, c.current);
    EXPECT_EQ(r.pane, c.pane) << c.name;
    EXPECT_EQ(r.readerWidth, c.reader) << c.name;
  }
  // The scheduled mailbox decides the kind before the other two arguments do; with the same values
  // the inbox gives a thread.
  EXPECT_EQ(ListLogic::readerKind(Mailbox::scheduled(), true, 1), "scheduled");
  EXPECT_EQ(ListLogic::readerKind(Mailbox::allInboxes(), true, 1), "thread");
  EXPECT_EQ(ListLogic::readerKind(Mailbox::allInboxes(), false, 2), "multi");
  EXPECT_EQ(ListLogic::readerKind(Mailbox::allInboxes(), false, 1), "home");
}

TEST(MailboxIcons, SymbolsAndTints) {
  // The inbox role has the plain folder symbol, though its tint is the accent colour; the tray
  // symbols belong to the inbox of one account and of all accounts.
  EXPECT_EQ(mailboxSymbol(Mailbox::role(FolderRole::inbox)), "folder.fill");
  EXPECT_EQ(mailboxSymbol(Mailbox::accountInbox("a")), "tray.fill");
  EXPECT_EQ(mailboxSymbol(Mailbox::allInboxes()), "tray.2.fill");
  EXPECT_EQ(mailboxTint(Mailbox::role(FolderRole::inbox)), Theme::accent());
  for (MailTab t : {MailTab::none, MailTab::promotions, MailTab::social})
    EXPECT_EQ(mailboxTint(Mailbox::tab(t)), Theme::slate());
}


// The model's day sections are made once per local day; they must equal the
// title of each row's own date, in zones with offsets of whole and half hours,
// across a change of summer time and the week boundary.
class ZoneScope {
 public:
  explicit ZoneScope(const char *zone) : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    // The C library caches the zone, so a change of TZ counts only after tzset. Both members are
    // initialised before this line and hold the earlier state.
    qputenv("TZ", zone);
    tzset();
  }
  // Runs on leaving the scope, also when a failed ASSERT returns from the test, so later tests see
  // the earlier zone.
  ~ZoneScope() {
    if (had_)
      qputenv("TZ", before_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray before_;
  // qgetenv returns an empty array both for an unset and for an empty variable; this flag tells
  // the two apart.
  bool had_;
};

TEST(DaySections, EqualTheTitleOfEveryRow) {
  struct Case {
    const char *zone;
    QDateTime nowUtc;
  };
  // Three of these instants lie at the edge of a local day: Los Angeles is at 23:59 on the first
  // of November, the day summer time ends, Kolkata at 00:10 on the third of January, and
  // Kiritimati, 14 hours ahead, exactly at midnight on the eleventh.
  const QList<Case> cases = {
      {"UTC", QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC)},
      {"Europe/Berlin", QDateTime(QDate(2026, 3, 31), QTime(0, 30), Qt::UTC)},  // summer time began on the 29th
      {"America/Los_Angeles", QDateTime(QDate(2026, 11, 2), QTime(7, 59), Qt::UTC)},
      {"Asia/Kolkata", QDateTime(QDate(2027, 1, 2), QTime(18, 40), Qt::UTC)},  // new year: other-year titles
      {"Pacific/Kiritimati", QDateTime(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC)},
  };
  for (const Case &c : cases) {
    // Has to come before the conversion below, which reads the zone in force at that moment.
    ZoneScope zone(c.zone);
    const QDateTime now = c.nowUtc.toLocalTime();
    QList<MailMessage> rows;
    for (int i = 0; i < 400; ++i) {
      MailMessage m;
      m.id = QString::number(i);
      // Sixteen steps make 86672 s, 272 more than a day, so the time of day shifts from one day to
      // the next. The dates stay in UTC, so their local day has to be worked out by the code under
      // test.
      m.date = c.nowUtc.addSecs(-qint64(i) * 5417);  // about 25 days, minutes apart from midnights
      rows << m;
    }
    MessageListModel model;
    // The same moment goes to the model and to dayTitle below, so a difference can only come from
    // how the sections are made.
    model.setRows(rows, now);
    for (int i = 0; i < rows.size(); ++i)
      ASSERT_EQ(model.data(model.index(i), MessageListModel::SectionRole).toString(),
                ListLogic::dayTitle(rows[i].date, now))
          << c.zone << " row " << i << " " << rows[i].date.toString(Qt::ISODate).toStdString();
  }
}

}  // namespace
