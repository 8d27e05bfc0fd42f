// The command palette: its commands for what is targeted, how typed text
// picks among them, the keys that move and run the highlight, and the sheet
// in the real main window.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "ui/list/main_window.h"
#include "ui/sidebar/command_palette.h"
#include "ui/sidebar/command_palette_model.h"
#include "ui/sidebar/sidebar_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Tests the command palette against the app's shared state, over a generated store of 300 messages
// in two accounts. The store is generated once for the suite, while SetUp puts the shared
// selection, filter, mailbox, shortcuts and accounts back before each test; changes to the mail
// itself are not undone. The earlier tests build the command list, pick a command by title and run
// it to see what it does to AppState or MailEngine. The later ones drive CommandPaletteModel
// directly, then the sheet in a main window through key events.
class CommandPaletteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt wants the graphics API chosen before the first QQuickWindow exists. The software renderer
    // draws without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 300;
    // Two are needed: the tests use accounts_[0] and accounts_[1], one as the filter and the other
    // as the place to go.
    o.accounts = 2;
    const auto r = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(r.ok);
    words_ = r.subjectWords;
    accounts_ = AccountStore::shared().accounts();
    MailEngine::shared().setAccounts(accounts_);
  }

  void SetUp() override {
    // One test stores renamed copies of the accounts, so the originals go back in before each
    // test.
    AccountStore::shared().setAccounts(accounts_);
    AppState::shared().setShowPalette(false);
    AppState::shared().setSelection({});
    AppState::shared().setVisibleRows({});
    AppState::shared().setOpenedOutside(std::nullopt);
    AppState::shared().setAccountFilter(std::nullopt);
    AppState::shared().setMailbox(Mailbox::important());
    Prefs::shared().setCustomShortcuts({});
  }

  void TearDown() override {
    // Carries out pending deleteLater() calls now, so they don't fall into the next test. The wait
    // then runs the event loop for whatever is still queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
  }

  static QStringList titles(const QList<PaletteCommand> &commands) {
    QStringList out;
    for (const auto &c : commands) out << c.title;
    return out;
  }
  // Reads the shared state at the moment of the call, so a test must set its selection and
  // settings first. A list built earlier keeps the commands it had.
  static QList<PaletteCommand> build() {
    return CommandPalette::commands(
        {AppState::shared(), MailEngine::shared(), Prefs::shared(), AccountStore::shared().accounts()});
  }
  // The result points into `all`, so the list has to outlive it. Calls such as named(build(),
  // "Star")->shortcut work because the temporary list lives to the end of the full expression.
  // Gives the first match, or null if no command has the title.
  static const PaletteCommand *named(const QList<PaletteCommand> &all, const QString &title) {
    for (const auto &c : all)
      if (c.title == title) return &c;
    return nullptr;
  }
  // Shows `rows` in the list and selects the given ones of them.
  static void select(const QList<MailMessage> &rows, const QList<int> &picked) {
    AppState::shared().setVisibleRows(rows);
    // The picks go in as a set, which loses their order: {2, 1} and {1, 2} make the same
    // selection.
    QSet<QString> ids;
    for (int i : picked) ids.insert(rows[i].id);
    AppState::shared().setSelection(ids);
  }
  static MailMessage mail(const QString &id, std::optional<QString> name, const QString &email,
                          std::optional<QString> unsubscribe = std::nullopt) {
    MailMessage m;
    m.id = id;
    // Gives every message a thread of its own unless a test overwrites it. Message "a" is in
    // thread "t-a", a name the server mail test relies on.
    m.threadID = "t-" + id;
    m.from = {std::move(name), email};
    m.listUnsubscribe = std::move(unsubscribe);
    return m;
  }

  // Filled once by SetUpTestSuite. Tests that rename accounts work on a copy, so this stays fit
  // for restoring.
  static inline QList<Account> accounts_;
  static inline QStringList words_;
};

TEST_F(CommandPaletteTest, TheListFollowsWhatIsTargeted) {
  const QStringList mailboxes = {"Go to Today",     "Go to Important",  "Go to Other",       "Go to All Inboxes",
                                 "Go to Needs Reply", "Go to Waiting On", "Go to Snoozed",   "Go to Scheduled",
                                 "Go to Starred",   "Go to Newsletters", "Go to Receipts",   "Go to Attachments",
                                 "Go to Clean Up",  "Go to Sent",        "Go to Drafts",     "Go to Archive",
                                 "Go to Spam",      "Go to Trash"};
  const QStringList first = {"New Message", "Ask Quirn", "Summarize Unread Mail", "Mark All as Read", "Get New Mail",
                             "Undo"};
  // These are expected only when a message is targeted, and then between the general commands and
  // the mailboxes. The lists are compared whole, so the order counts as well as the titles.
  const QStringList onMail = {"Archive", "Delete", "Snooze\u2026", "Move To\u2026", "Label\u2026",
                              "Mark as Read / Unread", "Star", "Reply", "Reply All", "Forward", "Mark as Spam",
                              "Move Sender to Other", "Move Sender to Important"};
  QStringList accountTitles;
  // The same rule the palette is expected to follow: the nickname if it is set and not empty,
  // otherwise the address.
  for (const Account &a : accounts_) accountTitles << "Go to " + (a.nickname && !a.nickname->isEmpty() ? *a.nickname : a.email);
  const QStringList last = {"Settings", "Add Account"};

  // Three kinds of sender: a name and no list header, an empty name with an empty header, and no
  // name with a filled header.
  const QList<MailMessage> rows = {mail("a", QString("Ann"), "ann@example.org"),
                                   mail("b", QString(""), "news@example.org", QString("")),
                                   mail("c", std::nullopt, "list@example.org", QString("<mailto:x@example.org>"))};
  struct Case {
    const char *name;
    QList<int> picked;
    QStringList expected;
  };
  const Case cases[] = {
      {"nothing targeted", {}, first + mailboxes + accountTitles + last},
      {"one message, no list header", {0}, first + onMail + mailboxes + accountTitles + last},
      // An empty header still offers the command; an empty name gives the address.
      {"the first in list order decides", {2, 1}, first + onMail + QStringList{"Unsubscribe from news@example.org"} +
                                                      mailboxes + accountTitles + last},
      {"no name at all", {2}, first + onMail + QStringList{"Unsubscribe from list@example.org"} + mailboxes +
                                  accountTitles + last},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    select(rows, c.picked);
    EXPECT_EQ(titles(build()), c.expected);
  }
}

TEST_F(CommandPaletteTest, ShortcutsFollowTheBindingAndAccountsTheirNames) {
  select({mail("a", QString("Ann"), "ann@example.org")}, {0});
  EXPECT_EQ(named(build(), "Archive")->shortcut, KeyboardShortcuts::key(KeyboardShortcuts::Action::archive));
  // Without this the comparison above would also pass if both sides had no shortcut.
  ASSERT_TRUE(named(build(), "Archive")->shortcut.has_value());
  // An empty string stored for an action takes its shortcut away, whereas having no entry leaves
  // the default, which is why SetUp stores an empty map.
  Prefs::shared().setCustomShortcuts({{"archive", ""}});
  EXPECT_FALSE(named(build(), "Archive")->shortcut.has_value());
  EXPECT_EQ(named(build(), "Delete")->shortcut, QString("Delete"));
  EXPECT_FALSE(named(build(), "Star")->shortcut.has_value());

  // Two accounts of one nickname give two rows of one title; an empty one
  // gives the address.
  QList<Account> renamed = accounts_;
  // The first account is known by its nickname and the second, whose nickname is set but empty, by
  // its address. That gives one row for each title before the names are made to collide.
  renamed[0].nickname = QString("Work");
  renamed[1].nickname = QString("");
  AccountStore::shared().setAccounts(renamed);
  QStringList got = titles(build());
  EXPECT_EQ(got.count("Go to Work"), 1);
  EXPECT_EQ(got.count("Go to " + renamed[1].email), 1);
  renamed[1].nickname = QString("Work");
  AccountStore::shared().setAccounts(renamed);
  EXPECT_EQ(titles(build()).count("Go to Work"), 2);
}

TEST_F(CommandPaletteTest, MatchingBySubstringThenByLettersInOrder) {
  struct Case {
    const char *title;
    const char *query;
    bool matches;
  };
  // "gtt" fits "Go to Today" by taking G, the t of "to" and the T of Today. "Settings" has the
  // same letters, but its g comes after both t's, so it fails, as "rats" does on "Star". Each
  // typed letter needs one of its own: "replyy" finds no second y. A query of nothing but spaces
  // matches like an empty one.
  const Case cases[] = {
      {"Archive", "arc", true},       {"Go to Archive", "arc", true},  {"Go to Today", "gtt", true},
      {"Go to Trash", "gtt", true},   {"Go to Starred", "gtt", true},  {"Settings", "gtt", false},
      {"Go to Inbox", "G T I", true}, {"Star", "STAR", true},          {"Star", "rats", false},
      {"Undo", "", true},             {"Undo", "  ", true},            {"Reply All", "ral", true},
      {"Reply", "replyy", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.query);
    EXPECT_EQ(CommandPalette::matches(c.title, c.query), c.matches);
  }
  const QList<PaletteCommand> all = build();
  // An empty query lists the first eight commands. With nothing selected these are the six general
  // ones, then Go to Today and Go to Important.
  EXPECT_EQ(titles(CommandPalette::filtered(all, "")), titles(all.mid(0, 8)));
  const QStringList gtt = titles(CommandPalette::filtered(all, "gtt"));
  // Six is the limit once something is typed. More titles than that hold g, t, t in order, with Go
  // to Receipts and Go to Trash among those further down the table.
  EXPECT_EQ(gtt.size(), 6);
  EXPECT_FALSE(gtt.contains("Settings"));
  EXPECT_EQ(gtt.first(), "Go to Today");  // table order, no other ranking
  // Nothing is selected here, so the plain Archive command isn't in the list and only the mailbox
  // matches.
  EXPECT_EQ(titles(CommandPalette::filtered(all, "arc")), (QStringList{"Go to Archive"}));
}

TEST_F(CommandPaletteTest, ActionsReadTheTargetsWhenTheyRun) {
  QList<MailMessage> rows = MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 3);
  ASSERT_EQ(rows.size(), 3);
  // Makes one message starred and the other not, whatever the fixture gave them.
  MailEngine::shared().setFlagged({rows[0]}, true);
  MailEngine::shared().setFlagged({rows[1]}, false);
  // Read again because the rows fetched earlier are copies that still hold the old flags.
  rows = MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 3);
  select(rows, {0, 1});
  const QList<PaletteCommand> all = build();
  named(all, "Star")->run();  // a mix: the star goes from all of them
  // Looks the message up in the engine by its thread, since `rows` holds copies made before the
  // command ran. A message that can't be found counts as not starred, so the lookup must use real
  // rows of the store.
  const auto flagged = [](const MailMessage &m) {
    for (const MailMessage &x : MailEngine::shared().threadMessages(m.threadID))
      if (x.id == m.id) return x.flagged;
    return false;
  };
  EXPECT_FALSE(flagged(rows[0]));
  EXPECT_FALSE(flagged(rows[1]));

  // The selection is gone by the time the command runs: nothing is snoozed.
  AppState::shared().setSelection({});
  named(all, "Snooze\u2026")->run();
  EXPECT_FALSE(AppState::shared().snoozeTarget().has_value());

  // Going to a view clears the account filter; going to an account keeps it.
  AppState::shared().setAccountFilter(accounts_[1].id);
  named(all, "Go to Starred")->run();
  EXPECT_EQ(AppState::shared().mailbox(), Mailbox::flagged());
  EXPECT_FALSE(AppState::shared().accountFilter().has_value());
  // The filter is on the second account while the command goes to the first, so a filter that was
  // kept can be told from one moved along to the new account.
  AppState::shared().setAccountFilter(accounts_[1].id);
  named(all, "Go to " + (accounts_[0].nickname && !accounts_[0].nickname->isEmpty() ? *accounts_[0].nickname
                                                                                     : accounts_[0].email))
      ->run();
  EXPECT_EQ(AppState::shared().mailbox(), Mailbox::accountInbox(accounts_[0].id));
  EXPECT_EQ(AppState::shared().accountFilter(), accounts_[1].id);
}

TEST_F(CommandPaletteTest, ServerMailShownHereIsNotShownTwice) {
  const QList<MailMessage> local = {mail("a", std::nullopt, "a@x.org"), mail("b", std::nullopt, "b@x.org")};
  MailMessage sameThread = mail("z", std::nullopt, "z@x.org");
  // Puts z in the thread of local message a. Its id is not among the local ones, so it is the
  // shared thread that must drop it; c has thread "t-c" and remains.
  sameThread.threadID = "t-a";
  const QList<MailMessage> server = {sameThread, mail("c", std::nullopt, "c@x.org")};
  const QList<MailMessage> got = CommandPalette::serverOnlyResults(server, local);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].id, "c");
}

TEST_F(CommandPaletteTest, KeysMoveTheHighlightAndReturnRunsIt) {
  CommandPaletteModel palette(AppState::shared(), MailEngine::shared(), Prefs::shared(), AccountStore::shared());
  AppState::shared().setShowPalette(true);
  EXPECT_EQ(palette.commandCount(), 8);
  palette.moveHighlight(-1);
  EXPECT_EQ(palette.highlighted(), 0);  // Up on the first row keeps it
  // Twenty steps are more than the eight rows, so the highlight must stop at index 7 and not wrap
  // round to the top.
  for (int i = 0; i < 20; ++i) palette.moveHighlight(1);
  EXPECT_EQ(palette.highlighted(), 7);  // Down on the last row keeps it

  // One letter: commands only, no mail and no server section.
  palette.setQuery("s");
  // The highlight stood at 7, so a new query has to bring it back to the first row.
  EXPECT_EQ(palette.highlighted(), 0);
  EXPECT_TRUE(palette.localMail().isEmpty());
  // Two letters search the store but never the servers.
  palette.setQuery(words_.first().left(2));
  // The two letters begin a word taken from the fixture's own subjects, so the store is sure to
  // hold a match.
  EXPECT_FALSE(palette.localMail().isEmpty());
  EXPECT_LE(palette.localMail().size(), 30);
  for (const QVariant &row : palette.rows())
    EXPECT_NE(row.toMap().value("title").toString(), "On your mail servers");

  // Nothing anywhere: Return does nothing, and the note quotes the query as typed.
  palette.setQuery(" zqxj vvk ");
  EXPECT_EQ(palette.commandCount(), 0);
  EXPECT_TRUE(palette.localMail().isEmpty());
  EXPECT_FALSE(palette.submit());
  EXPECT_TRUE(AppState::shared().showPalette());
  // last() may not be called on an empty list, so this has to stop the test first.
  ASSERT_FALSE(palette.rows().isEmpty());
  EXPECT_EQ(palette.rows().last().toMap().value("title").toString(),
            QString("No mail matches \u201c zqxj vvk \u201d."));

  // A command runs after the sheet has gone.
  palette.setQuery("go to starred");
  ASSERT_GE(palette.commandCount(), 1);
  EXPECT_TRUE(palette.submit());
  EXPECT_FALSE(AppState::shared().showPalette());
  EXPECT_EQ(palette.query(), "");  // dismissal starts the next showing afresh
  // submit() closes the sheet but leaves the command for the event loop, so the mailbox is still
  // the one from SetUp at this point. The wait below runs the loop until the command has taken
  // effect.
  EXPECT_NE(AppState::shared().mailbox(), Mailbox::flagged());
  EXPECT_TRUE(QTest::qWaitFor([] { return AppState::shared().mailbox() == Mailbox::flagged(); }, 60'000));

  // A mail row opens its message.
  AppState::shared().setShowPalette(true);
  palette.setQuery(words_.first());
  ASSERT_FALSE(palette.localMail().isEmpty());
  // Copied before activating, because closing the sheet empties the query that produced these
  // results.
  const MailMessage target = palette.localMail().first();
  // Rows are numbered with the commands first and the mail after them, so commandCount() is the
  // index of the first mail row: with two commands at 0 and 1, it is row 2.
  EXPECT_TRUE(palette.activate(palette.commandCount()));
  EXPECT_FALSE(AppState::shared().showPalette());
  ASSERT_TRUE(AppState::shared().currentMessage().has_value());
  EXPECT_EQ(AppState::shared().currentMessage()->id, target.id);
}

TEST_F(CommandPaletteTest, TheSheetInTheRealWindow) {
  MainWindow w(AppState::shared(), MailEngine::shared(), Prefs::shared());
  ASSERT_TRUE(w.open());
  QQuickWindow *win = w.window();
  ASSERT_NE(win, nullptr);
  win->resize(1320, 900);
  win->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
  AppState::shared().setShowPalette(true);
  QQuickItem *field = nullptr;
  // Finds the field and reports true only once it is visible and holds the focus. Keys sent to the
  // window go to the item with focus, so typing any earlier would miss the field.
  const auto findField = [&] {
    // A std::function lets the lambda call itself by name while it goes down the tree.
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
      if (item->objectName() == "paletteField" && item->isVisible()) return item;
      for (QQuickItem *c : item->childItems())
        if (QQuickItem *hit = walk(c)) return hit;
      return nullptr;
    };
    // Starts one level above the content item where it has a parent, so items layered beside the
    // content are searched too.
    field = walk(win->contentItem()->parentItem() ? win->contentItem()->parentItem() : win->contentItem());
    return field != nullptr && field->hasActiveFocus();
  };
  ASSERT_TRUE(QTest::qWaitFor(findField, 60'000));
  // Saves a picture for looking at; nothing is compared with it. The short wait gives the window
  // time to redraw after the last keys.
  const auto shot = [win](const QString &name) {
    const QString dir = quirn::test::binaryDir() + "/tests/ui/screenshots";
    QDir().mkpath(dir);
    QTest::qWait(100);
    win->grabWindow().save(dir + "/palette-" + name + ".png");
  };
  shot("empty");
  for (const char c : std::string("arc")) QTest::keyClick(win, c);
  shot("arc");
  // Closing and reopening empties the query, so the next word isn't added to "arc". The field must
  // then be waited for again before typing.
  AppState::shared().setShowPalette(false);
  AppState::shared().setShowPalette(true);
  ASSERT_TRUE(QTest::qWaitFor(findField, 60'000));
  for (const char c : words_.first().toStdString()) QTest::keyClick(win, c);
  shot("mail-and-servers");
  AppState::shared().setShowPalette(false);
  AppState::shared().setShowPalette(true);
  ASSERT_TRUE(QTest::qWaitFor(findField, 60'000));
  EXPECT_EQ(w.sidebar().palette()->query(), "");  // shown anew, empty
  for (const char c : std::string("starred")) QTest::keyClick(win, c);
  EXPECT_EQ(w.sidebar().palette()->query(), "starred");
  // Down then Up ends on the first row, so Return runs the same command as without them, after the
  // arrow keys have passed through the focused field.
  QTest::keyClick(win, Qt::Key_Down);
  QTest::keyClick(win, Qt::Key_Up);
  QTest::keyClick(win, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([] { return AppState::shared().mailbox() == Mailbox::flagged(); }, 60'000));
  EXPECT_FALSE(AppState::shared().showPalette());
  // `field` is what findField last found. The check waits because the sheet may take a moment to
  // disappear after showPalette() turns false.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !field->isVisible(); }, 60'000));
}

}  // namespace
