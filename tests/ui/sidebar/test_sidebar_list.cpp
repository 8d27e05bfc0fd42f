// What the sidebar lists from plain inputs: the inbox group's place and
// target, tab rows, badges, the People, Labels and Folders sections, the
// header; and the sync status line's rule chain.
#include "ui/sidebar/sidebar_list.h"
#include "ui/sidebar/sync_status.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Builds sidebar rows, the header and the sync status text from values made in memory and compares
// them with the expected results. Most list tests fill a Fake, take a SidebarInputs from it,
// adjust fields such as smartInbox or current, and pass it to SidebarList::build. The inputs call
// back into the Fake during a build, so a change to the Fake shows in the next build from the same
// inputs, and the Fake has to outlive them. The header and status tests call their functions
// directly with accounts, sync states and fixed times.
Account account(const QString &id, const QString &email, std::optional<QString> nickname = std::nullopt,
                const QString &displayName = {}) {
  Account a;
  a.id = id;
  a.email = email;
  a.nickname = nickname;
  a.displayName = displayName;
  return a;
}

// The defaults give a selectable folder with no special role and "/" between its levels. Passing
// std::nullopt as the delimiter makes a folder that does not say how its path is split.
MailFolder folder(const QString &acct, const QString &path, FolderRole role = FolderRole::other,
                  std::optional<QString> delimiter = QStringLiteral("/"), bool noSelect = false) {
  MailFolder f;
  f.account = acct;
  f.path = path;
  f.role = role;
  f.delimiter = delimiter;
  f.noSelect = noSelect;
  return f;
}

// Stands in for the sources behind the sidebar. Its fields are read when a build asks for them,
// not when inputs() is called.
struct Fake {
  QHash<QString, qint64> counts;  // "<mailbox json>|u" or "|t"
  QList<QPair<std::optional<QString>, QString>> pins;
  QList<MailLabel> labels;
  QHash<QString, QList<MailFolder>> folders;
  QStringList asked;

  // Tests store counts under this key and the count callback looks them up with it, so both sides
  // must go through here. The suffix keeps the unread and the total count of one mailbox apart.
  static QString key(const Mailbox &m, bool unread) {
    return QString::fromUtf8(QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact)) + (unread ? "|u" : "|t");
  }
  SidebarInputs inputs(const QList<SidebarEntry> &visible) {
    SidebarInputs in;
    in.visible = visible;
    // The callbacks hold a pointer to this Fake, not copies of its fields, so it must neither move
    // nor be destroyed while the inputs are in use.
    in.count = [this](const Mailbox &m, bool unread) {
      asked.push_back(key(m, unread));
      // A mailbox with no stored count yields 0, so a test sets only the counts it cares about.
      return counts.value(key(m, unread));
    };
    in.pins = [this] { return pins; };
    in.labels = [this] { return labels; };
    in.folders = [this](const QString &id) { return folders.value(id); };
    return in;
  }
};

QStringList titles(const QList<SidebarItem> &items) {
  QStringList out;
  // The "#" tells a section header from a row of the same title, so one list of strings checks
  // order, titles and kind together.
  for (const SidebarItem &i : items) out.push_back(i.kind == SidebarItem::Kind::header ? "#" + i.title : i.title);
  return out;
}

// Gives the first item with this title, headers included, or nullptr. The pointer leads into the
// caller's list, so that list must be kept in a variable and left unchanged while the pointer is
// used.
const SidebarItem *find(const QList<SidebarItem> &items, const QString &title) {
  for (const SidebarItem &i : items)
    if (i.title == title) return &i;
  return nullptr;
}

// One of the two inbox entries yields the "Inbox" row and the other yields nothing: important with
// the smart inbox on, allInboxes with it off. The first two cases have both entries side by side
// and so give equal titles. The moved ones tell them apart: {allInboxes, sent, important} with
// smart on gives "Sent", "Inbox".
TEST(SidebarList, InboxGroupStandsWhereTheSmartInboxSettingSays) {
  using E = SidebarEntry;
  struct Case {
    const char *name;
    bool smart;
    QList<SidebarEntry> visible;
    QStringList titles;
    Mailbox target;
  };
  const Case cases[] = {
      {"smart on: at important", true, {E::today, E::important, E::allInboxes, E::sent}, {"Today", "Inbox", "Sent"},
       Mailbox::important()},
      {"smart off: at allInboxes", false, {E::today, E::important, E::allInboxes, E::sent}, {"Today", "Inbox", "Sent"},
       Mailbox::allInboxes()},
      {"smart on, important moved last", true, {E::allInboxes, E::sent, E::important}, {"Sent", "Inbox"},
       Mailbox::important()},
      {"smart off, allInboxes moved last", false, {E::important, E::sent, E::allInboxes}, {"Sent", "Inbox"},
       Mailbox::allInboxes()},
      {"smart on, important hidden", true, {E::allInboxes, E::sent}, {"Sent"}, Mailbox::important()},
      {"smart off, allInboxes hidden", false, {E::important, E::sent}, {"Sent"}, Mailbox::allInboxes()},
      {"nothing for ask, other, accounts", true, {E::ask, E::other, E::accounts}, {}, Mailbox::important()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fake fake;
    SidebarInputs in = fake.inputs(c.visible);
    in.smartInbox = c.smart;
    const auto items = SidebarList::build(in);
    EXPECT_EQ(titles(items), c.titles);
    // The cases with the inbox hidden have no such row to look into. The titles check above
    // already fails if the row is missing where it is expected.
    if (const SidebarItem *inbox = find(items, "Inbox")) {
      EXPECT_EQ(inbox->mailbox, c.target);
      // Mail is dropped on all inboxes under either setting, even when the row itself opens the
      // important mailbox.
      EXPECT_EQ(inbox->dropTarget, Mailbox::allInboxes());
    }
  }
}

TEST(SidebarList, InboxIsLitForEveryInboxView) {
  struct Case {
    const char *name;
    Mailbox current;
    bool lit;
  };
  const Case cases[] = {{"important", Mailbox::important(), true},
                        {"other", Mailbox::other(), true},
                        {"all inboxes", Mailbox::allInboxes(), true},
                        {"starred", Mailbox::flagged(), false},
                        {"a tab", Mailbox::tab(MailTab::social), false}};
  for (bool smart : {true, false})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (smart ? " smart" : " plain"));
      Fake fake;
      // Both entries are visible, so the row exists whichever way the smart setting points.
      SidebarInputs in = fake.inputs({SidebarEntry::important, SidebarEntry::allInboxes});
      in.smartInbox = smart;
      in.current = c.current;
      const auto items = SidebarList::build(in);
      // Stops here on an empty list, because first() needs at least one item.
      ASSERT_FALSE(items.isEmpty());
      EXPECT_EQ(items.first().selected, c.lit);
    }
}

// The total count decides whether a tab has a row and the unread count decides its badge.
// Promotions (3 in total, 2 unread) shows 2, Updates (1 in total, none unread) shows no badge,
// Forums has no mail but is the current mailbox, and a tab with neither, such as social, is left
// out.
TEST(SidebarList, TabRowsShowWithMailOrWhenCurrent) {
  Fake fake;
  fake.counts[Fake::key(Mailbox::tab(MailTab::promotions), false)] = 3;
  fake.counts[Fake::key(Mailbox::tab(MailTab::promotions), true)] = 2;
  fake.counts[Fake::key(Mailbox::tab(MailTab::updates), false)] = 1;
  SidebarInputs in = fake.inputs({SidebarEntry::important});
  in.current = Mailbox::tab(MailTab::forums);
  auto items = SidebarList::build(in);
  EXPECT_EQ(titles(items), QStringList({"Inbox", "Promotions", "Updates", "Forums"}));
  EXPECT_EQ(find(items, "Promotions")->count, 2);
  EXPECT_EQ(find(items, "Promotions")->indent, 14);
  EXPECT_EQ(find(items, "Promotions")->dropTarget, std::nullopt);
  EXPECT_EQ(find(items, "Updates")->count, std::nullopt);  // no unread
  EXPECT_TRUE(find(items, "Forums")->selected);
  EXPECT_EQ(find(items, "Forums")->count, std::nullopt);
  // The counts and the current tab stay as they were, so it is the plain inbox alone that removes
  // the tab rows.
  in.smartInbox = false;
  in.visible = {SidebarEntry::allInboxes};
  EXPECT_EQ(titles(SidebarList::build(in)), QStringList({"Inbox"}));
}

TEST(SidebarList, BadgesAreUnreadOrTotalAndNeverZero) {
  // For a row without a badge, the unread flag only picks which of the two counts gets the larger
  // number; neither may show.
  struct Case {
    SidebarEntry entry;
    const char *title;
    Mailbox mailbox;
    bool unread;  // the badge counts unread only
    bool badge;
  };
  const Case cases[] = {
      {SidebarEntry::needsReply, "Needs Reply", Mailbox::needsReply(), true, true},
      {SidebarEntry::snoozed, "Snoozed", Mailbox::snoozed(), false, true},
      {SidebarEntry::scheduled, "Scheduled", Mailbox::scheduled(), false, true},
      {SidebarEntry::waitingOn, "Waiting On", Mailbox::waitingOn(), false, true},
      {SidebarEntry::drafts, "Drafts", Mailbox::role(FolderRole::drafts), false, true},
      {SidebarEntry::starred, "Starred", Mailbox::flagged(), false, false},
      {SidebarEntry::today, "Today", Mailbox::brief(), false, false},
      {SidebarEntry::spam, "Junk", Mailbox::role(FolderRole::spam), false, false},
      {SidebarEntry::trash, "Trash", Mailbox::role(FolderRole::trash), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    Fake fake;
    // The expected count and the other one differ, so a row that asked for the wrong kind would
    // show 7. The long number must also arrive in the item whole, neither capped nor shortened.
    fake.counts[Fake::key(c.mailbox, c.unread)] = 123456;
    fake.counts[Fake::key(c.mailbox, !c.unread)] = 7;
    auto items = SidebarList::build(fake.inputs({c.entry}));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title, c.title);
    EXPECT_EQ(items[0].mailbox, c.mailbox);
    EXPECT_EQ(items[0].dropTarget, c.mailbox);
    EXPECT_EQ(items[0].count, c.badge ? std::optional<qint64>(123456) : std::nullopt);
    // With both counts gone the callback answers 0, which must come out as no badge and not as a
    // badge of 0.
    fake.counts.clear();
    items = SidebarList::build(fake.inputs({c.entry}));
    EXPECT_EQ(items[0].count, std::nullopt);
  }
}

TEST(SidebarList, PeopleAndLabelsAreSectionsThatLeaveNoTraceWhenEmpty) {
  Fake fake;
  SidebarInputs in = fake.inputs({SidebarEntry::people, SidebarEntry::labels, SidebarEntry::mailboxesHeader});
  // There are no pins, labels or accounts yet, so none of the three sections may leave even its
  // header.
  EXPECT_TRUE(SidebarList::build(in).isEmpty());
  // A missing name and an empty one both fall back to the address, while a given name is kept as
  // written, markup included. The inputs made above pick these pins up at the next build.
  fake.pins = {{std::nullopt, "ann@example.com"}, {QString(""), "bob@example.com"}, {QString("Cy <b>"), "cy@example.com"}};
  fake.labels = {{"Work", "#FF0000"}, {"<img src=x>", "not a colour"}};
  fake.counts[Fake::key(Mailbox::label("Work"), true)] = 4;
  in.current = Mailbox::person("bob@example.com");
  const auto items = SidebarList::build(in);
  EXPECT_EQ(titles(items), QStringList({"#People", "ann@example.com", "bob@example.com", "Cy <b>", "#Labels", "Work",
                                        "<img src=x>"}));
  const SidebarItem *ann = find(items, "ann@example.com");
  EXPECT_TRUE(ann->hasAvatar);
  EXPECT_EQ(ann->avatarEmail, "ann@example.com");
  EXPECT_EQ(ann->mailbox, Mailbox::person("ann@example.com"));
  EXPECT_EQ(ann->dropTarget, std::nullopt);
  EXPECT_TRUE(find(items, "bob@example.com")->selected);
  const SidebarItem *work = find(items, "Work");
  EXPECT_EQ(work->count, 4);
  EXPECT_EQ(work->tint, QColor("#FF0000"));
  EXPECT_EQ(work->dropTarget, std::nullopt);
  EXPECT_FALSE(find(items, "<img src=x>")->tint.isValid());  // the view draws it violet
}

TEST(SidebarList, FoldersOfTheFocusedAccountOrOfAll) {
  // The second nickname is empty, so that account's suffix has to fall back to its address.
  const QList<Account> two = {account("a1", "a@example.com", QString("Work")), account("a2", "b@example.com", QString(""))};
  Fake fake;
  fake.folders["a1"] = {folder("a1", "INBOX", FolderRole::inbox), folder("a1", "Projects"),
                        folder("a1", "Projects/2026/Q1/&AMk-t&AOk-"), folder("a1", "[Gmail]", FolderRole::other,
                                                                          QString("/"), true)};
  fake.folders["a2"] = {folder("a2", "Lists.Dev", FolderRole::other, QString(".")), folder("a2", "Sent", FolderRole::sent)};
  SidebarInputs in = fake.inputs({SidebarEntry::mailboxesHeader});
  in.accounts = two;
  in.current = Mailbox::folder("a2", "Lists.Dev");
  auto items = SidebarList::build(in);
  EXPECT_EQ(titles(items), QStringList({"#Folders", "Projects \u00B7 Work", QString::fromUtf8("\u00C9t\u00E9 \u00B7 Work"),
                                        "Dev \u00B7 b@example.com"}));
  EXPECT_TRUE(items.last().selected);
  EXPECT_EQ(items.last().indent, 14);
  // Three delimiters in the path, at 14 for each level, make 42. The levels between get no rows of
  // their own, since only Projects and the full path are folders here.
  EXPECT_EQ(items[2].indent, 42);
  // Only the title is decoded. The path and the mailbox keep the encoded form, which is the
  // folder's name as the server knows it.
  EXPECT_EQ(items[2].path, "Projects/2026/Q1/&AMk-t&AOk-");
  EXPECT_EQ(items[2].mailbox, Mailbox::folder("a1", "Projects/2026/Q1/&AMk-t&AOk-"));
  EXPECT_TRUE(items[2].verbatim);
  EXPECT_EQ(items[2].dropTarget, std::nullopt);

  in.accountFilter = "a1";
  // With one account in focus the rows need no suffix to tell accounts apart, and the second
  // account's folders drop out.
  EXPECT_EQ(titles(SidebarList::build(in)), QStringList({"#Folders", "Projects", QString::fromUtf8("\u00C9t\u00E9")}));
  in.accountFilter = "nobody";  // unknown: as no filter
  EXPECT_EQ(SidebarList::build(in).size(), 4);
  in.accountFilter = std::nullopt;
  in.accounts = {two[1]};  // the only account: no suffix
  EXPECT_EQ(titles(SidebarList::build(in)), QStringList({"#Folders", "Dev"}));
  in.accounts = {};
  // The Fake still holds folders for both ids, but folders are listed by way of the accounts, so
  // without accounts the header goes too.
  EXPECT_TRUE(SidebarList::build(in).isEmpty());
}

TEST(SidebarList, FolderDepthIsCappedAtThreeLevels) {
  struct Case {
    const char *path;
    std::optional<QString> delimiter;
    double indent;
    const char *title;
  };
  // Each delimiter adds 14 up to 42, so "A/B/C/D" and "A/B/C/D/E" stand at the same indent.
  // Without a delimiter "/" is assumed: "A.B" stays whole and "A/B" becomes "B". The path "/" ends
  // in an empty part, so its title falls back to the whole path.
  const Case cases[] = {{"A", QString("/"), 0, "A"},          {"A/B", QString("/"), 14, "B"},
                        {"A/B/C/D", QString("/"), 42, "D"},   {"A/B/C/D/E", QString("/"), 42, "E"},
                        {"A.B", std::nullopt, 0, "A.B"},      {"A/B", std::nullopt, 14, "B"},
                        {"<b>x</b>", QString("."), 0, "<b>x</b>"}, {"/", QString("/"), 14, "/"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const MailFolder f = folder("a", c.path, FolderRole::other, c.delimiter);
    EXPECT_EQ(SidebarList::folderIndent(f), c.indent);
    EXPECT_EQ(SidebarList::folderTitle(f, account("a", "a@x"), false), c.title);
  }
}

// An account is focused when the filter names it or when it is the only one; a filter that matches
// none counts as no filter. The title takes the display name, then the nickname, then the address,
// and the subtitle is the address.
TEST(SidebarList, HeaderNamesTheFocusedAccountOrCountsThem) {
  struct Case {
    const char *name;
    QList<Account> accounts;
    std::optional<QString> filter;
    bool focused;
    QString title;
    QString subtitle;
  };
  const Account plain = account("a1", "a@example.com");
  const Account nick = account("a2", "b@example.com", QString("Home"));
  // Has both a display name and a nickname, so the case that uses it shows which one wins.
  const Account named = account("a3", "c@example.com", QString("Nick"), "Cy Young");
  const Case cases[] = {
      {"no accounts", {}, std::nullopt, false, "Quirn", "0 accounts"},
      {"one account", {plain}, std::nullopt, true, "a@example.com", "a@example.com"},
      {"two accounts", {plain, nick}, std::nullopt, false, "All Inboxes", "2 accounts"},
      {"filtered to a nickname", {plain, nick}, QString("a2"), true, "Home", "b@example.com"},
      {"display name first", {plain, named}, QString("a3"), true, "Cy Young", "c@example.com"},
      {"unknown filter", {plain, nick}, QString("zz"), false, "All Inboxes", "2 accounts"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const SidebarHeader h = SidebarList::header(c.accounts, c.filter);
    EXPECT_EQ(h.focused.has_value(), c.focused);
    EXPECT_EQ(h.title, c.title);
    EXPECT_EQ(h.subtitle, c.subtitle);
  }
}

// ---- Sync status line ----

TEST(SyncStatusLine, TheFirstRuleThatHoldsChoosesTheLine) {
  using K = SyncStatusLine::Kind;
  // A fixed time handed to the function keeps the ages exact: the idle accounts below synced 10
  // and 5 seconds before it, both under a minute.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  const QHash<QString, AccountSyncState> idle = {{"a", AccountSyncState::idle(now.addSecs(-10))}};
  const QHash<QString, AccountSyncState> syncing = {{"a", AccountSyncState::syncing()}};
  const QHash<QString, AccountSyncState> syncingAndIdle = {{"a", AccountSyncState::syncing()},
                                                          {"b", AccountSyncState::idle(now.addSecs(-5))}};
  const QHash<QString, AccountSyncState> failed = {{"a", AccountSyncState::failed("bad")}};
  struct Case {
    const char *name;
    int sending;
    bool refreshing;
    QHash<QString, AccountSyncState> status;
    bool inboxesEmpty;
    K kind;
    QString text;
  };
  const Case cases[] = {
      {"sending during a refresh", 1, true, syncing, true, K::sending, "Sending\u2026"},
      {"a user refresh", 0, true, idle, false, K::checking, "Checking for new mail\u2026"},
      {"first download", 0, false, syncing, true, K::downloading, "Downloading your mail\u2026"},
      {"syncing with mail stored, no idle account", 0, false, syncing, false, K::none, ""},
      {"syncing with mail stored, another idle", 0, false, syncingAndIdle, false, K::updated, "Updated just now"},
      {"idle", 0, false, idle, false, K::updated, "Updated just now"},
      {"only errors", 0, false, failed, false, K::none, ""},
      {"nothing", 0, false, {}, true, K::none, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = SyncStatusLine::line(c.sending, c.refreshing, c.status, c.inboxesEmpty, now);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.text, c.text);
  }
}

TEST(SyncStatusLine, LastSyncIsTheLatestIdleAccount) {
  const QDateTime t = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  EXPECT_EQ(SyncStatusLine::lastSync({}), std::nullopt);
  EXPECT_EQ(SyncStatusLine::lastSync({{"a", AccountSyncState::syncing()}}), std::nullopt);
  // Only idle states carry a time to compare, so the later of t and t + 30 s wins and the failed
  // account is passed over.
  EXPECT_EQ(SyncStatusLine::lastSync({{"a", AccountSyncState::idle(t)},
                                      {"b", AccountSyncState::idle(t.addSecs(30))},
                                      {"c", AccountSyncState::failed("x")}}),
            t.addSecs(30));
}

TEST(SyncStatusLine, UpdatedTextTurnsRelativeAtOneMinute) {
  // The default locale holds for the whole process, so it is set here to keep the expected English
  // wording independent of the machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  struct Case {
    qint64 ago;
    const char *text;
  };
  // Ages round down: 5 * 60 + 30 = 330 seconds reads as 5 minutes. An age of -30 is a sync time 30
  // seconds ahead of now, as after a clock change, and must not produce a negative age.
  const Case cases[] = {{0, "Updated just now"},         {59, "Updated just now"},
                        {60, "Updated 1 minute ago"},    {5 * 60 + 30, "Updated 5 minutes ago"},
                        {3 * 3600, "Updated 3 hours ago"}, {86400 + 60, "Updated yesterday"},
                        {3 * 86400, "Updated 3 days ago"}, {-30, "Updated just now"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ago);
    EXPECT_EQ(SyncStatusLine::updatedText(now.addSecs(-c.ago), now), c.text);
  }
  // The checks above do not end the test when they fail, so this line is reached and later tests
  // do not run under the US locale.
  QLocale::setDefault(QLocale::c());
}

TEST(SyncStatusLine, ErrorLinesNameTheAccountInAccountOrder) {
  const QList<Account> accounts = {account("a1", "a@example.com", QString("")), account("a2", "b@example.com"),
                                   account("a3", "c@example.com", QString("Home"))};
  // The hash has no order to rely on and a3 is written first on purpose: the lines must follow the
  // account list. The syncing a2 gives no line, and the server's message is passed on with its
  // markup untouched.
  const QHash<QString, AccountSyncState> status = {{"a3", AccountSyncState::failed("<b>Server</b> said no")},
                                                   {"a1", AccountSyncState::failed("Wrong password")},
                                                   {"a2", AccountSyncState::syncing()}};
  const auto lines = SyncStatusLine::errorLines(accounts, status);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].text, "a@example.com: Wrong password");
  EXPECT_EQ(lines[1].text, "Home: <b>Server</b> said no");
}

}  // namespace
