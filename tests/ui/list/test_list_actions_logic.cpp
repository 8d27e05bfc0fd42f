// Decisions behind the actions on mail in the list, apart from any view: the
// multi-selection pile and count, the scheduled view's state texts and the
// snooze presets.
#include "ui/list/list_logic.h"
#include "ui/list/snooze_presets.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Feeds plain values to the ListLogic and SnoozePresets functions and compares what they return;
// no window, store or engine is made here. Most tests are a table of named cases run in a loop,
// with SCOPED_TRACE putting the case's name into a failure message. The present is passed in as an
// argument wherever a result depends on it, so the expected dates and texts hold on any day. The
// tests share no state and can run in any order. A new rule is covered by adding a row to the
// table it belongs to.
TEST(MultiSelection, PileOfAtMostThreeCardsAndTheCountOfEveryRow) {
  struct Case {
    const char *name;
    qsizetype rows;
    QList<std::pair<double, double>> cards;  // rotation, lift
    QString text;
  };
  // The card at index i is turned by 4i - 4 and lifted by 6i, so index 0 gives -4 and 0 and index
  // 2 gives 4 and 12. The pile stops at three cards: twelve rows give the same cards as three,
  // while the text goes on counting. The wording does not change for one row, which reads "1
  // conversations selected".
  const QList<Case> cases = {
      {"none left", 0, {}, "0 conversations selected"},
      {"one left", 1, {{-4, 0}}, "1 conversations selected"},
      {"two", 2, {{-4, 0}, {0, 6}}, "2 conversations selected"},
      {"three", 3, {{-4, 0}, {0, 6}, {4, 12}}, "3 conversations selected"},
      {"twelve", 12, {{-4, 0}, {0, 6}, {4, 12}}, "12 conversations selected"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<ListLogic::FanCard> cards = ListLogic::fanCards(c.rows);
    // This must stop the test, not just record a failure: the loop below indexes both lists with
    // the same i and would read past the end of the shorter one.
    ASSERT_EQ(cards.size(), c.cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
      EXPECT_EQ(cards[i].rotation, c.cards[i].first) << i;
      EXPECT_EQ(cards[i].lift, c.cards[i].second) << i;
    }
    EXPECT_EQ(ListLogic::selectionCountText(c.rows), c.text);
  }
}

// Only the status "failed" gives the text Failed. The other two statuses tried, "pending" and the
// unknown "held", both give the send time, so a status the function does not know is shown as mail
// that waits.
TEST(ScheduledRows, FailedOrTheSendTimeInTheLocale) {
  OutboxItem item;
  // The time is built in the machine's own zone, so a text in local time reads 9:05 wherever the
  // test runs. A fixed zone would shift the hour, and with this date perhaps the year, on other
  // machines.
  item.sendAt = QDateTime(QDate(2026, 12, 31), QTime(9, 5), QTimeZone::systemTimeZone());
  struct Case {
    const char *name;
    QString status;
    QLocale locale;
    QString text;
  };
  // The same moment is written in the order, punctuation and clock of each locale: month first
  // with AM for the United States, day first on a 24-hour clock for Britain and Germany. None of
  // the forms carries seconds.
  const QList<Case> cases = {
      {"failed", "failed", QLocale(QLocale::English, QLocale::UnitedStates), "Failed"},
      {"pending, US", "pending", QLocale(QLocale::English, QLocale::UnitedStates), "Dec 31, 2026 9:05 AM"},
      {"pending, British: no seconds", "pending", QLocale(QLocale::English, QLocale::UnitedKingdom), "31 Dec 2026 09:05"},
      {"pending, German", "pending", QLocale(QLocale::German, QLocale::Germany), "31. Dez. 2026 09:05"},
      {"an unknown status waits", "held", QLocale(QLocale::English, QLocale::UnitedStates),
       "Dec 31, 2026 9:05 AM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    item.status = c.status;
    EXPECT_EQ(ListLogic::outboxFailed(item), c.status == "failed");
    // Compared as std::string because the test library prints those as readable text when they
    // differ, which it does not do for a QString.
    EXPECT_EQ(ListLogic::outboxStateText(item, c.locale).toStdString(), c.text.toStdString());
  }
}

}  // namespace

namespace {

// The titles and moments (local wall time in the zone) of a preset list.
QStringList describe(const QList<SnoozePreset> &presets, const QTimeZone &zone) {
  QStringList out;
  // Each preset becomes one line such as "Tomorrow Thu 2026-02-05 08:00 CET". The moment is first
  // converted to the zone, so the comparison does not depend on the zone in which it was returned,
  // and the final t adds the zone's abbreviation, which shows up a wrong offset.
  for (const SnoozePreset &p : presets)
    out << p.title + " " + p.moment.toTimeZone(zone).toString("ddd yyyy-MM-dd HH:mm t");
  return out;
}

// The table pins these rules: "Later today" is three hours on, even past midnight (23:00 gives
// 02:00); "This evening" is 18:00 and offered only before 17:00; "Tomorrow" is 08:00. "This
// weekend" is the next Saturday 09:00 and "Next week" the next Monday 08:00, each strictly later
// than now, so at exactly 09:00 on a Saturday the weekend lies a week ahead. "In a month" is 30
// days on at 08:00: 31 January gives 2 March.
TEST(SnoozePresets, MomentsFromThePresentInTheZone) {
  const QTimeZone berlin("Europe/Berlin");
  // An unknown zone name gives an invalid QTimeZone, for instance where the system has no zone
  // data. The test stops here, since every moment below is built from this zone.
  ASSERT_TRUE(berlin.isValid());
  const auto at = [&](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), berlin); };
  struct Case {
    const char *name;
    QDateTime now;
    QStringList presets;
  };
  // 4 February 2026 is a Wednesday.
  const QList<Case> cases = {
      {"16:59 still offers this evening", at(2026, 2, 4, 16, 59),
       {"Later today Wed 2026-02-04 19:59 CET", "This evening Wed 2026-02-04 18:00 CET",
        "Tomorrow Thu 2026-02-05 08:00 CET", "This weekend Sat 2026-02-07 09:00 CET",
        "Next week Mon 2026-02-09 08:00 CET", "In a month Fri 2026-03-06 08:00 CET"}},
      {"17:00 does not", at(2026, 2, 4, 17, 0),
       {"Later today Wed 2026-02-04 20:00 CET", "Tomorrow Thu 2026-02-05 08:00 CET",
        "This weekend Sat 2026-02-07 09:00 CET", "Next week Mon 2026-02-09 08:00 CET",
        "In a month Fri 2026-03-06 08:00 CET"}},
      {"23:00: later today is tomorrow night", at(2026, 2, 4, 23, 0),
       {"Later today Thu 2026-02-05 02:00 CET", "Tomorrow Thu 2026-02-05 08:00 CET",
        "This weekend Sat 2026-02-07 09:00 CET", "Next week Mon 2026-02-09 08:00 CET",
        "In a month Fri 2026-03-06 08:00 CET"}},
      {"Saturday 08:30: this weekend is today", at(2026, 2, 7, 8, 30),
       {"Later today Sat 2026-02-07 11:30 CET", "This evening Sat 2026-02-07 18:00 CET",
        "Tomorrow Sun 2026-02-08 08:00 CET", "This weekend Sat 2026-02-07 09:00 CET",
        "Next week Mon 2026-02-09 08:00 CET", "In a month Mon 2026-03-09 08:00 CET"}},
      {"Saturday 09:00: the next Saturday", at(2026, 2, 7, 9, 0),
       {"Later today Sat 2026-02-07 12:00 CET", "This evening Sat 2026-02-07 18:00 CET",
        "Tomorrow Sun 2026-02-08 08:00 CET", "This weekend Sat 2026-02-14 09:00 CET",
        "Next week Mon 2026-02-09 08:00 CET", "In a month Mon 2026-03-09 08:00 CET"}},
      {"Sunday: the next Saturday", at(2026, 2, 8, 7, 0),
       {"Later today Sun 2026-02-08 10:00 CET", "This evening Sun 2026-02-08 18:00 CET",
        "Tomorrow Mon 2026-02-09 08:00 CET", "This weekend Sat 2026-02-14 09:00 CET",
        "Next week Mon 2026-02-09 08:00 CET", "In a month Tue 2026-03-10 08:00 CET"}},
      {"Monday 07:00: next week is today", at(2026, 2, 9, 7, 0),
       {"Later today Mon 2026-02-09 10:00 CET", "This evening Mon 2026-02-09 18:00 CET",
        "Tomorrow Tue 2026-02-10 08:00 CET", "This weekend Sat 2026-02-14 09:00 CET",
        "Next week Mon 2026-02-09 08:00 CET", "In a month Wed 2026-03-11 08:00 CET"}},
      {"Monday 08:00: the next Monday", at(2026, 2, 9, 8, 0),
       {"Later today Mon 2026-02-09 11:00 CET", "This evening Mon 2026-02-09 18:00 CET",
        "Tomorrow Tue 2026-02-10 08:00 CET", "This weekend Sat 2026-02-14 09:00 CET",
        "Next week Mon 2026-02-16 08:00 CET", "In a month Wed 2026-03-11 08:00 CET"}},
      {"31 January: thirty days, not a calendar month", at(2026, 1, 31, 18, 0),
       {"Later today Sat 2026-01-31 21:00 CET", "Tomorrow Sun 2026-02-01 08:00 CET",
        "This weekend Sat 2026-02-07 09:00 CET", "Next week Mon 2026-02-02 08:00 CET",
        "In a month Mon 2026-03-02 08:00 CET"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The whole list is joined into one text, so a preset that is missing, extra or out of order
    // fails as well as a wrong moment, and the failure shows both lists in full.
    EXPECT_EQ(describe(SnoozePresets::compute(c.now, berlin), berlin).join("\n").toStdString(),
              c.presets.join("\n").toStdString());
  }
}

// "Tomorrow" is 08:00 by the clock on the wall, an hour that a change of clocks can remove or
// double. The results are read in UTC because the local text 08:00 could not tell the first of two
// such hours from the second.
TEST(SnoozePresets, AnHourTheClocksSkipOrRepeat) {
  // Clocks go forward at 08:00 on the last Sunday of March and back at 09:00
  // on the last Sunday of October: 08:00 does not exist on 29 March 2026 and
  // comes twice on 25 October 2026.
  const QTimeZone zone(QByteArray("XST-1XDT,M3.5.0/8,M10.5.0/9"));
  // In this kind of zone string the sign is reversed: "XST-1" lies one hour ahead of UTC, and XDT,
  // with no offset given, one hour further ahead. Standard time is therefore UTC+1 and summer time
  // UTC+2.
  ASSERT_TRUE(zone.isValid());
  struct Case {
    const char *name;
    QDateTime nowUTC;
    QString tomorrowUTC;
  };
  // 11:00 UTC is around midday in the zone, so "Tomorrow" falls on the next date. On 29 March the
  // clocks jump at 08:00 XST, which is 07:00 UTC, and that instant is expected. On 25 October the
  // first 08:00 is still XDT, so 06:00 UTC; the second would be 07:00. On 2 March 08:00 XST is
  // simply 07:00 UTC.
  const QList<Case> cases = {
      {"skipped: the moment of the jump", QDateTime(QDate(2026, 3, 28), QTime(11, 0), QTimeZone::utc()),
       "2026-03-29 07:00"},
      {"repeated: the first time", QDateTime(QDate(2026, 10, 24), QTime(11, 0), QTimeZone::utc()),
       "2026-10-25 06:00"},
      {"an ordinary day", QDateTime(QDate(2026, 3, 1), QTime(11, 0), QTimeZone::utc()), "2026-03-02 07:00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<SnoozePreset> presets = SnoozePresets::compute(c.nowUTC, zone);
    // Found by title and not by position, because the index of "Tomorrow" changes with the hour:
    // it follows "This evening" when that is offered and moves up by one when it is not.
    const auto it = std::find_if(presets.begin(), presets.end(), [](const SnoozePreset &p) { return p.title == "Tomorrow"; });
    ASSERT_NE(it, presets.end());
    EXPECT_EQ(it->moment.toUTC().toString("yyyy-MM-dd HH:mm").toStdString(), c.tomorrowUTC.toStdString());
  }
}

TEST(SnoozePresets, TheCustomLineStartsAtThisTimeTomorrow) {
  const QTimeZone berlin("Europe/Berlin");
  const QDateTime now(QDate(2026, 2, 4), QTime(14, 20), berlin);
  // The custom line keeps the wall time and moves the date by one day: 14:20 on 4 February gives
  // 14:20 on 5 February.
  EXPECT_EQ(SnoozePresets::customStart(now, berlin), QDateTime(QDate(2026, 2, 5), QTime(14, 20), berlin));
}

// Folders are matched against the query by their decoded path, in any letter case, but are
// returned with the stored, encoded path in their original order. The one target belongs to
// account "a", and account "b"'s "Archives 2024" is still in the result, so this function does not
// narrow the folders by account.
TEST(MovePicker, FoldersOfTheTargetsAccountsByDecodedPath) {
  // The name is the part of the path after the last slash and stays encoded, as does the path. A
  // folder marked noSelect can hold other folders but no mail, so it is no place to move a message
  // to.
  const auto folder = [](const char *account, const char *path, bool noSelect = false) {
    MailFolder f;
    f.account = account;
    f.path = path;
    f.name = QString::fromUtf8(path).section('/', -1);
    f.noSelect = noSelect;
    return f;
  };
  // "&AOk-" is é in modified UTF-7, so the fifth folder reads "Vacances été". "Work" is a parent
  // without mail, and "INBOX" exists in both accounts, which lets the first case show that both
  // are left out although the target lies in only one of them.
  const QList<MailFolder> folders = {
      folder("a", "INBOX"),        folder("a", "Archive"),           folder("a", "Work", true),
      folder("a", "Work/Reports"), folder("a", "Vacances &AOk-t&AOk-"), folder("b", "INBOX"),
      folder("b", "Archives 2024"),
  };
  MailMessage inInbox;
  inInbox.account = "a";
  inInbox.folder = "INBOX";
  struct Case {
    const char *name;
    QString query;
    QStringList paths;
  };
  // The query is taken literally: " Reports" with its leading blank finds nothing, since
  // "Work/Reports" has a slash before the word. "&AOk" finds nothing either, because the
  // comparison sees é and not its encoding.
  const QList<Case> cases = {
      {"no query: no INBOX in any account, no parent that holds only folders", "",
       {"Archive", "Work/Reports", "Vacances &AOk-t&AOk-", "Archives 2024"}},
      {"été finds the modified UTF-7 path", QString::fromUtf8("été"), {"Vacances &AOk-t&AOk-"}},
      {"ÉTÉ too", QString::fromUtf8("ÉTÉ"), {"Vacances &AOk-t&AOk-"}},
      {"ARCH finds Archive in any case", "ARCH", {"Archive", "Archives 2024"}},
      {"the raw encoding is not matched", "&AOk", {}},
      {"the query is not trimmed", " Reports", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QStringList paths;
    for (const MailFolder &f : ListLogic::moveFolders(folders, {inInbox}, c.query)) paths << f.path;
    EXPECT_EQ(paths, c.paths);
  }
}

TEST(LabelPicker, ALabelIsOnWhenEveryMessageOfEveryConversationCarriesIt) {
  const auto msg = [](QStringList labels) {
    MailMessage m;
    m.labels = std::move(labels);
    return m;
  };
  struct Case {
    const char *name;
    QList<QList<MailMessage>> conversations;
    bool present;
  };
  // With no conversations at all the answer is true, and a conversation without messages does not
  // turn it to false, since there is no message that lacks the label. One message without it is
  // enough for false, as in the conversation whose newest message alone carries it. Names must
  // match in letter case.
  const QList<Case> cases = {
      {"no targets", {}, true},
      {"one conversation carrying it", {{msg({"Work"}), msg({"Family", "Work"})}}, true},
      {"one of two conversations", {{msg({"Work"})}, {msg({})}}, false},
      {"only the newest of three", {{msg({"Work"}), msg({}), msg({})}}, false},
      {"a conversation read as nothing", {{msg({"Work"})}, {}}, true},
      {"letter case counts", {{msg({"work"})}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListLogic::labelPresent(c.conversations, "Work"), c.present);
  }
}

TEST(LabelPicker, GmailRowsAreUserFoldersNoStoredLabelNames) {
  const auto folder = [](QString path, FolderRole role) {
    MailFolder f;
    f.path = std::move(path);
    f.role = role;
    return f;
  };
  // "Receipts" is listed twice and yet appears once in the results, so repeated paths are merged.
  // The inbox and the trash have roles of their own and are left out, and the encoded path comes
  // back as stored, not decoded.
  const QList<MailFolder> folders = {folder("INBOX", FolderRole::inbox), folder("Receipts", FolderRole::other),
                                     folder("Projects/2024", FolderRole::other), folder("[Gmail]/Trash", FolderRole::trash),
                                     folder("&AOk-t&AOk-", FolderRole::other), folder("Receipts", FolderRole::other)};
  struct Case {
    const char *name;
    QList<MailLabel> labels;
    QStringList paths;
  };
  // A stored label replaces the folder only when the names are equal in letter case too:
  // "Receipts" removes the row, "receipts" leaves it.
  const QList<Case> cases = {
      {"no labels", {}, {"Receipts", "Projects/2024", "&AOk-t&AOk-"}},
      {"a stored Receipts takes its place", {{"Receipts", "#FF0000"}}, {"Projects/2024", "&AOk-t&AOk-"}},
      {"a label in other case does not", {{"receipts", "#FF0000"}}, {"Receipts", "Projects/2024", "&AOk-t&AOk-"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListLogic::gmailLabelPaths(folders, c.labels), c.paths);
  }
}

TEST(RuleForSender, NamedAfterTheSenderMatchingTheAddressWithNoAction) {
  struct Case {
    const char *name;
    std::optional<QString> senderName;
    QString ruleName;
  };
  // A name that is present but empty is treated like a missing one, and the rule is then named
  // after the address. The address keeps its capital letters both as the name and as the text to
  // match.
  const QList<Case> cases = {
      {"a display name", QString("Ada Lovelace"), "Ada Lovelace"},
      {"an empty name", QString(), "Ada@Example.org"},
      {"no name", std::nullopt, "Ada@Example.org"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MailMessage m;
    m.from = Address{c.senderName, "Ada@Example.org"};
    const MailRule r = ListLogic::ruleForSender(m);
    EXPECT_FALSE(r.id.isNull());
    EXPECT_EQ(r.name, c.ruleName);
    EXPECT_EQ(r.field, MailRule::Field::from);
    EXPECT_EQ(r.contains, "Ada@Example.org") << "the address as stored";
    EXPECT_FALSE(r.label || r.category || r.markRead || r.star || r.archive || r.trash);
    EXPECT_TRUE(r.enabled);
  }
  // The id is new on each call even for equal messages, so two drafts for one sender are two rules
  // and not one rule stored twice.
  EXPECT_NE(ListLogic::ruleForSender(MailMessage{}).id, ListLogic::ruleForSender(MailMessage{}).id);
}

TEST(RowMenu, TitlesAndItemsFollowTheRows) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  // The defaults describe a read, unstarred message in the inbox that is neither snoozed nor from
  // a mailing list. Each row below changes a single field, so a changed title or item can come
  // only from that field.
  struct Row {
    bool seen = true;
    int threadUnread = 0;
    bool flagged = false;
    std::optional<QDateTime> snoozeUntil;
    FolderRole role = FolderRole::inbox;
    std::optional<QString> listUnsubscribe;
  };
  // An empty name becomes no name at all, which the nameless check at the end needs.
  const auto message = [](const Row &r, const QString &name, const QString &email) {
    MailMessage m;
    m.seen = r.seen;
    m.threadUnread = r.threadUnread;
    m.flagged = r.flagged;
    m.snoozeUntil = r.snoozeUntil;
    m.folderRole = r.role;
    m.listUnsubscribe = r.listUnsubscribe;
    m.from = Address{name.isEmpty() ? std::nullopt : std::optional<QString>(name), email};
    return m;
  };
  struct Case {
    const char *name;
    QList<Row> rows;
    QString read, star;
    bool unsnooze, categories, unsubscribe;
  };
  const Row read;
  Row unread;
  unread.seen = false;
  Row unreadThread;
  unreadThread.threadUnread = 2;
  Row starred;
  starred.flagged = true;
  Row snoozed;
  snoozed.snoozeUntil = now.addSecs(60);
  Row snoozedPast;
  snoozedPast.snoozeUntil = now.addSecs(-60);
  Row archived;
  archived.role = FolderRole::archive;
  Row list;
  list.listUnsubscribe = QString("<https://x.org/u>");
  // One row is enough to turn a title: any unread row gives "Mark as Read" and any starred one
  // "Unstar". A row whose own message is read still counts as unread when threadUnread is above
  // zero. Unsnooze needs one row snoozed beyond now; the categories need every row in the inbox,
  // so one archived row removes them.
  const QList<Case> cases = {
      {"all read", {read, read}, "Mark as Unread", "Star", false, true, false},
      {"one unread", {read, unread}, "Mark as Read", "Star", false, true, false},
      {"an unread conversation", {unreadThread}, "Mark as Read", "Star", false, true, false},
      {"two of which one starred", {read, starred}, "Mark as Unread", "Unstar", false, true, false},
      {"snoozed into the future", {read, snoozed}, "Mark as Unread", "Star", true, true, false},
      {"snoozed into the past", {snoozedPast}, "Mark as Unread", "Star", false, true, false},
      {"outside the inbox role", {archived, read}, "Mark as Unread", "Star", false, false, false},
      {"a mailing list", {list}, "Mark as Unread", "Star", false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QList<MailMessage> rows;
    // Only the first row is sent by Ada and the others by Bob, so the pin, rule and block titles
    // show that they are taken from the first row. They use the first word of the name, "Ada" and
    // not "Ada Lovelace".
    for (const Row &r : c.rows) rows << message(r, rows.isEmpty() ? "Ada Lovelace" : "Bob Babbage", "ada@x.org");
    const ListLogic::RowMenuItems items = ListLogic::rowMenuItems(rows, now);
    EXPECT_EQ(items.readTitle, c.read);
    EXPECT_EQ(items.starTitle, c.star);
    // The flag is the value the action will set, so it is true exactly when the title offers to
    // star.
    EXPECT_EQ(items.star, c.star == "Star");
    EXPECT_EQ(items.unsnooze, c.unsnooze);
    EXPECT_EQ(items.categories, c.categories);
    EXPECT_EQ(items.unsubscribe, c.unsubscribe);
    EXPECT_TRUE(items.hasFirst);
    EXPECT_EQ(items.pinTitle, "Pin Ada to Top") << "the first row's sender";
    EXPECT_EQ(items.ruleTitle, "Create Rule for Ada\u2026");
    EXPECT_EQ(items.blockTitle, "Block Ada");
  }
  const MailMessage nameless = message(read, "", "carol@x.org");
  EXPECT_EQ(ListLogic::rowMenuItems({nameless}, now).blockTitle, "Block carol");
  const ListLogic::RowMenuItems none = ListLogic::rowMenuItems({}, now);
  EXPECT_FALSE(none.hasFirst || none.categories || none.unsubscribe);
}

TEST(InboxFilter, TitleBadgeAndItemsByMailbox) {
  struct Case {
    const char *name;
    Mailbox mailbox;
    QString title;
    std::optional<Mailbox> badgeCounts;
    bool applies;
  };
  // A mailbox that is not an inbox view still gets the title "Important" and a badge for "Other".
  // Those values mean something only when inboxFilterApplies is true, so a caller has to ask that
  // as well.
  const QList<Case> cases = {
      {"important", Mailbox::important(), "Important", Mailbox::other(), true},
      {"other", Mailbox::other(), "Other", Mailbox::important(), true},
      {"all inboxes: nothing counted", Mailbox::allInboxes(), "All", std::nullopt, true},
      {"promotions", Mailbox::tab(MailTab::promotions), "Promotions", Mailbox::other(), true},
      {"social", Mailbox::tab(MailTab::social), "Social", Mailbox::other(), true},
      {"updates", Mailbox::tab(MailTab::updates), "Updates", Mailbox::other(), true},
      {"forums", Mailbox::tab(MailTab::forums), "Forums", Mailbox::other(), true},
      {"primary", Mailbox::tab(MailTab::none), "Primary", Mailbox::other(), true},
      {"starred: not an inbox view", Mailbox::flagged(), "Important", Mailbox::other(), false},
      {"a folder", Mailbox::folder("a1", "Receipts"), "Important", Mailbox::other(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListLogic::inboxFilterTitle(c.mailbox), c.title);
    EXPECT_EQ(ListLogic::inboxFilterBadgeMailbox(c.mailbox), c.badgeCounts);
    EXPECT_EQ(ListLogic::inboxFilterApplies(c.mailbox, true), c.applies);
    EXPECT_FALSE(ListLogic::inboxFilterApplies(c.mailbox, false)) << "smart inbox off";
  }
  // Zero gives an empty text, meaning no badge, and anything above 99 stays at "+99", so a count
  // of 100 and one of 1500 look the same.
  const QList<std::pair<qint64, QString>> badges = {{0, ""}, {1, "+1"}, {7, "+7"}, {99, "+99"}, {100, "+99"}, {1500, "+99"}};
  for (const auto &[n, text] : badges) EXPECT_EQ(ListLogic::inboxFilterBadgeText(n), text) << n;
  EXPECT_EQ(ListLogic::inboxFilterItemText("Other", 0), "Other");
  EXPECT_EQ(ListLogic::inboxFilterItemText("Other", 1234), "Other  1234");
  QStringList titles;
  for (const ListLogic::InboxFilterItem &i : ListLogic::inboxFilterItems()) titles << i.title;
  EXPECT_EQ(titles, (QStringList{"Important", "Other", "Promotions", "Social", "Updates", "Forums", "All Mail in Inbox"}));
}

TEST(EmptyList, TheFirstCaseThatApplies) {
  using K = ListLogic::EmptyState::Kind;
  struct Case {
    const char *name;
    Mailbox mailbox;
    bool accounts, fetching;
    K kind;
    QString title;
    bool explained, mascot;
  };
  // The order of the checks matters: a missing account wins over fetching, and fetching over the
  // mailbox's own text. The first row has both conditions set to show this. `explained` only says
  // whether there is a second text, not how it reads.
  const QList<Case> cases = {
      {"no account, even while fetching", Mailbox::allInboxes(), false, true, K::noAccount, "Add your first account", false, false},
      {"fetching", Mailbox::important(), true, true, K::fetching, "Quirn is fetching your mail\u2026", false, true},
      {"all inboxes", Mailbox::allInboxes(), true, false, K::mailbox, "Inbox zero", false, true},
      {"an account's inbox", Mailbox::accountInbox("a1"), true, false, K::mailbox, "Inbox zero", false, true},
      {"important", Mailbox::important(), true, false, K::mailbox, "Inbox zero", true, true},
      {"needs reply", Mailbox::needsReply(), true, false, K::mailbox, "No one is waiting on you", true, false},
      {"snoozed", Mailbox::snoozed(), true, false, K::mailbox, "Nothing snoozed", true, false},
      {"starred", Mailbox::flagged(), true, false, K::mailbox, "No starred mail", false, false},
      {"other", Mailbox::other(), true, false, K::mailbox, "Nothing here", false, false},
      {"a label", Mailbox::label("Work"), true, false, K::mailbox, "Nothing here", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ListLogic::EmptyState e = ListLogic::emptyState(c.mailbox, c.accounts, c.fetching);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.title, c.title);
    EXPECT_EQ(!e.explanation.isEmpty(), c.explained);
    EXPECT_EQ(e.mascot, c.mascot);
  }
}

TEST(MeetingCard, LiveFromTenMinutesBeforeItsStartAndItsTimeText) {
  const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
  const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
  struct Case {
    const char *name;
    std::optional<QDateTime> start, end;
    bool allDay;
    bool live;
    QString text;
  };
  // A meeting is live from 600 s before its start until just before its end, so 601 s is too early
  // and an end equal to now is over. "Now" appears only once it has started; before that the text
  // is the start time. A missing end counts as 30 minutes: started 1700 s ago, it ends at 10:01:40
  // and reads "until 10:01". A missing start counts as now.
  const QList<Case> cases = {
      {"in exactly 600 s", now.addSecs(600), now.addSecs(3600), false, true, "10:10"},
      {"in 601 s", now.addSecs(601), now.addSecs(3600), false, false, "10:10"},
      {"running", now.addSecs(-600), now.addSecs(1200), false, true, "Now \u00B7 until 10:20"},
      {"no end: half an hour", now.addSecs(-1700), std::nullopt, false, true, "Now \u00B7 until 10:01"},
      {"no end, past the half hour", now.addSecs(-1800), std::nullopt, false, false, "09:30"},
      {"no start: now", std::nullopt, now.addSecs(900), false, true, "Now \u00B7 until 10:15"},
      {"ended", now.addSecs(-3600), now, false, false, "09:00"},
      {"all day, live", QDateTime(QDate(2026, 3, 10), QTime(0, 0)), QDateTime(QDate(2026, 3, 11), QTime(0, 0)), true, true,
       "All day"},
      {"all day without an end lasts its day", QDateTime(QDate(2026, 3, 10), QTime(0, 0)), std::nullopt, true, true,
       "All day"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Invitation e;
    e.start = c.start;
    e.end = c.end;
    e.allDay = c.allDay;
    const ListLogic::MeetingTimes t = ListLogic::meetingTimes(e, now, locale);
    EXPECT_EQ(t.live, c.live);
    EXPECT_EQ(t.timeText, c.text);
  }
  Invitation later;
  later.start = now.addSecs(3 * 3600);
  EXPECT_TRUE(ListLogic::startsToday(later, now));
  later.start = now.addDays(1);
  EXPECT_FALSE(ListLogic::startsToday(later, now));
  EXPECT_FALSE(ListLogic::startsToday(Invitation{}, now)) << "no start";
  EXPECT_EQ(ListLogic::greetingMailboxTitle(Mailbox::allInboxes()), "Inbox");
  EXPECT_EQ(ListLogic::greetingMailboxTitle(Mailbox::important()), "Inbox");
  EXPECT_EQ(ListLogic::greetingMailboxTitle(Mailbox::other()), "Inbox");
  // The inbox views share the greeting title "Inbox"; the starred mailbox goes by its own title.
  EXPECT_EQ(ListLogic::greetingMailboxTitle(Mailbox::flagged()), Mailbox::flagged().title());
}

}  // namespace
