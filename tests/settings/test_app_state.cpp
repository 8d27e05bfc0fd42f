/*
 * Drives AppState through its setters and checks what each call changes, keeps or signals. Where
 * rows matter, a test fills the visible rows before the selection, because the current message,
 * the targets and the moves are worked out from those two together. Messages have one-letter ids,
 * so "abc" stands for three rows in display order. The starting mailbox depends on a Prefs
 * setting, so cases that vary it set Prefs before they build the state.
 */
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/messages.h"
#include "support/settings_fixture.h"

#include <QSignalSpy>
#include <QWindow>

using namespace quirn;
using quirn::test::message;
using quirn::test::rows;
using quirn::test::SettingsTest;

namespace {

// Order and repeats are lost: "db" and "bd" give equal sets, and "" gives the empty set that
// stands for no selection.
QSet<QString> ids(const QString &chars) {
  QSet<QString> out;
  for (QChar c : chars) out.insert(QString(c));
  return out;
}

// Keeps the order of the list, unlike ids(), so comparing the result also checks display order.
QString idsOf(const QList<MailMessage> &list) {
  QString out;
  for (const auto &m : list) out += m.id;
  return out;
}

} // namespace

class AppStateTest : public SettingsTest {
protected:
  Prefs prefs;
};

TEST_F(AppStateTest, StartsFreshWithTheInboxOfTheSmartInboxSetting) {
  {
    // Relies on the smart inbox being on by default. The block ends this state before the setting
    // changes; a second one is then built to show the other starting mailbox.
    AppState state(prefs);
    EXPECT_EQ(state.mailbox(), Mailbox::important());
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_TRUE(state.visibleRows().isEmpty());
    EXPECT_EQ(state.searchText(), "");
    EXPECT_FALSE(state.showPalette() || state.showAsk() || state.showOnboarding() || state.showAddAccount() ||
                 state.showSummary());
    EXPECT_FALSE(state.accountFilter() || state.snoozeTarget() || state.moveTarget() || state.labelTarget() ||
                 state.replyRequest() || state.ruleDraft() || state.openedOutside());
    EXPECT_FALSE(state.openMainWindow() || state.openSettings() || state.openThreadWindow());
    EXPECT_FALSE(state.askRequest().isNull());
    EXPECT_NE(state.askRequest(), state.focusList());
  }
  prefs.setSmartInbox(false);
  EXPECT_EQ(AppState(prefs).mailbox(), Mailbox::allInboxes());
}

TEST_F(AppStateTest, ChangingMailboxOrFilterClearsWhatBelongedToTheOldOne) {
  AppState state(prefs);
  state.setVisibleRows(rows("abc"));
  // Must run again before each switch that is checked for clearing: the previous switch may have
  // emptied these values, and the emptiness checks would then prove nothing.
  auto prime = [&] {
    state.setSelection(ids("b"));
    state.setSearchText("invoice");
    state.setOpenedOutside(message("z"));
  };
  QSignalSpy mailboxSpy(&state, &AppState::mailboxChanged);

  prime();
  state.setMailbox(Mailbox::important()); // the same
  EXPECT_EQ(state.selection(), ids("b"));
  EXPECT_EQ(state.searchText(), "invoice");
  EXPECT_EQ(mailboxSpy.count(), 0);

  state.setMailbox(Mailbox::folder("acc-1", "Projects"));
  EXPECT_TRUE(state.selection().isEmpty());
  EXPECT_EQ(state.searchText(), "");
  EXPECT_EQ(mailboxSpy.count(), 1);
  prime();
  state.setMailbox(Mailbox::folder("acc-1", "Projects/Old")); // same case, other payload
  EXPECT_TRUE(state.selection().isEmpty());

  // A case clears exactly where from and to differ; two absent values count as equal.
  const struct {
    std::optional<QString> from, to;
    bool clears;
  } filters[] = {
      {std::nullopt, QString("acc-1"), true},
      {QString("acc-1"), QString("acc-2"), true},
      {QString("acc-1"), QString("acc-1"), false},
      {std::nullopt, std::nullopt, false},
      {QString("acc-1"), std::nullopt, true},
  };
  for (const auto &f : filters) {
    // The start value goes in before prime() because this step can itself clear the selection: the
    // third case moves to "acc-1" from the "acc-2" that the second left behind. The spy is created
    // later still, so it counts just the change under test.
    state.setAccountFilter(f.from);
    prime();
    QSignalSpy filterSpy(&state, &AppState::accountFilterChanged);
    state.setAccountFilter(f.to);
    EXPECT_EQ(state.selection().isEmpty(), f.clears);
    EXPECT_EQ(!state.openedOutside().has_value(), f.clears);
    EXPECT_EQ(state.searchText(), "invoice") << "the filter keeps the search";
    EXPECT_EQ(filterSpy.count(), f.clears ? 1 : 0);
  }
}

TEST_F(AppStateTest, EqualValuesNotifyNoOneButCallbacksAndReplyRequestsAlways) {
  AppState state(prefs);
  QSignalSpy selection(&state, &AppState::selectionChanged), rowsSpy(&state, &AppState::visibleRowsChanged),
      snooze(&state, &AppState::snoozeTargetChanged), reply(&state, &AppState::replyRequestChanged),
      opener(&state, &AppState::openMainWindowChanged), palette(&state, &AppState::showPaletteChanged);
  state.setSelection(ids("a"));
  state.setSelection(ids("a"));
  state.setVisibleRows(rows("ab"));
  state.setVisibleRows(rows("ab"));
  state.setSnoozeTarget(rows("a"));
  state.setSnoozeTarget(rows("a"));
  state.setSnoozeTarget(QList<MailMessage>{}); // an empty list is not "closed"
  state.setShowPalette(false);
  EXPECT_EQ(selection.count(), 1);
  EXPECT_EQ(rowsSpy.count(), 1);
  // Two of the three calls change the value: absent to [a], then [a] to an empty list, which is
  // still a present value.
  EXPECT_EQ(snooze.count(), 2);
  EXPECT_EQ(palette.count(), 0);

  state.setOpenMainWindow({});
  state.setOpenMainWindow({});
  // One signal per call, even when an empty callback replaces an empty one. The reply request
  // below behaves the same although both calls pass the same id.
  EXPECT_EQ(opener.count(), 2);
  const AppState::ReplyRequest r{AppState::ReplyKind::reply, QUuid::createUuid()};
  state.setReplyRequest(r);
  state.setReplyRequest(r);
  EXPECT_EQ(reply.count(), 2);
}

TEST_F(AppStateTest, CurrentAndTargetMessages) {
  AppState state(prefs);
  state.setVisibleRows(rows("abcd"));
  // A current message needs exactly one selected id, found among the rows or equal to the message
  // opened from outside. Targets are the selected rows in row order, so "db" gives "bd". In the
  // last case two ids are selected, so there is no current message and the outside "z" is not
  // added to the targets.
  const struct {
    const char *selected;
    bool outside;
    const char *current; // "" for none
    const char *targets;
  } cases[] = {
      {"", false, "", ""},
      {"c", false, "c", "c"},
      {"db", false, "", "bd"}, // display order
      {"z", true, "z", "z"},   // selected but not visible: the message opened from outside
      {"z", false, "", ""},
      {"zb", true, "", "b"},
  };
  for (const auto &c : cases) {
    state.setOpenedOutside(c.outside ? std::optional(message("z")) : std::nullopt);
    state.setSelection(ids(c.selected));
    const auto current = state.currentMessage();
    EXPECT_EQ(current ? current->id : QString(), c.current) << c.selected;
    EXPECT_EQ(idsOf(state.targetMessages()), c.targets) << c.selected;
  }
  state.setSelection(ids("ac"));
  state.requestReply(AppState::ReplyKind::reply);
  EXPECT_FALSE(state.replyRequest()) << "two selected rows: no current message";

  state.setSelection(ids("a"));
  state.requestReply(AppState::ReplyKind::forward);
  ASSERT_TRUE(state.replyRequest());
  const QUuid first = state.replyRequest()->id;
  state.requestReply(AppState::ReplyKind::forward);
  EXPECT_EQ(state.replyRequest()->kind, AppState::ReplyKind::forward);
  EXPECT_NE(state.replyRequest()->id, first) << "a repeated request is a new value";
}

TEST_F(AppStateTest, MoveSelection) {
  // With nothing selected, or an id that is not a row, either direction lands on the first row.
  // Steps stop at the ends: +5 from a in "abc" gives c. With "db" selected the step starts at b,
  // the upper of the two, and gives c. Without rows the selection stays as it was.
  const struct {
    const char *rows;
    const char *selected;
    int step;
    const char *expected;
  } cases[] = {
      {"abc", "", +1, "a"}, {"abc", "", -1, "a"}, {"abc", "a", +1, "b"}, {"abc", "c", +1, "c"},
      {"abc", "b", -1, "a"}, {"abc", "a", -1, "a"}, {"abcde", "db", +1, "c"}, {"abc", "a", +5, "c"},
      {"abc", "z", +1, "a"}, {"", "x", +1, "x"},
  };
  for (const auto &c : cases) {
    AppState state(prefs);
    state.setVisibleRows(rows(c.rows));
    state.setSelection(ids(c.selected));
    state.moveSelection(c.step);
    EXPECT_EQ(state.selection(), ids(c.expected)) << c.rows << " " << c.selected << " " << c.step;
  }
}

TEST_F(AppStateTest, SelectNextAfterAnAction) {
  // The search starts at the topmost acted row and goes down to the first row that was not acted
  // on: for "ca" that is b, just below a, not d. If none is left below, the row above is taken, so
  // "cd" gives b. With no row left, or an acted id that is not a row, the selection becomes empty.
  const struct {
    const char *rows;
    const char *acted;
    const char *expected;
  } cases[] = {
      {"abcd", "b", "c"},   {"abcd", "bc", "d"}, {"abcd", "cd", "b"}, {"abcd", "d", "c"},
      {"abcd", "abcd", ""}, {"abcd", "z", ""},   {"", "a", ""},       {"abcd", "ca", "b"},
  };
  for (const auto &c : cases) {
    AppState state(prefs);
    state.setVisibleRows(rows(c.rows));
    // Starting from "a" makes the empty results meaningful: selectNext has to empty the selection,
    // not leave it alone.
    state.setSelection(ids("a"));
    QList<MailMessage> acted;
    for (QChar ch : QString(c.acted)) acted << message(QString(ch));
    state.selectNext(acted);
    EXPECT_EQ(state.selection(), ids(c.expected)) << c.rows << " acted " << c.acted;
  }
}

TEST_F(AppStateTest, OpenMessageChoosesItsMailbox) {
  // The smart inbox setting and the category matter just for inbox messages; other roles lead to
  // their own mailbox, and FolderRole::other to the folder the message lies in.
  const struct {
    FolderRole role;
    MailCategory category;
    bool smart;
    Mailbox expected;
  } cases[] = {
      {FolderRole::sent, MailCategory::important, true, Mailbox::role(FolderRole::sent)},
      {FolderRole::other, MailCategory::important, true, Mailbox::folder("acc-1", "Projects/2026")},
      {FolderRole::inbox, MailCategory::important, true, Mailbox::important()},
      {FolderRole::inbox, MailCategory::other, true, Mailbox::other()},
      {FolderRole::inbox, MailCategory::other, false, Mailbox::allInboxes()},
      {FolderRole::trash, MailCategory::other, false, Mailbox::role(FolderRole::trash)},
  };
  for (const auto &c : cases) {
    prefs.setSmartInbox(c.smart);
    AppState state(prefs);
    state.setSearchText("x");
    int opened = 0;
    state.setOpenMainWindow([&] { ++opened; });
    const MailMessage m = message("m", c.role, c.category);
    state.openMessage(m);
    EXPECT_EQ(state.mailbox(), c.expected) << int(c.role);
    // Changing the mailbox clears the selection and the outside message, so openMessage has to set
    // both after the switch. In the third case the state already starts in Mailbox::important(),
    // and both must be set all the same.
    EXPECT_EQ(state.openedOutside(), m);
    EXPECT_EQ(state.selection(), ids("m"));
    EXPECT_EQ(state.currentMessage(), m) << "shown even though it is not a visible row";
    EXPECT_EQ(opened, 1) << "no main window exists: the shell is asked to open one";
  }
}

TEST_F(AppStateTest, OpenAsk) {
  // The today layout shows a sheet and leaves everything else alone. The other layouts signal
  // through a new askRequest id, and they first leave mailboxes such as the calendar or the brief
  // for the inbox, while a folder or the flagged list stays.
  const struct {
    MailLayout layout;
    Mailbox from;
    Mailbox expected;
    bool sheet;
  } cases[] = {
      {MailLayout::today, Mailbox::calendar(), Mailbox::calendar(), true},
      {MailLayout::panels, Mailbox::calendar(), Mailbox::important(), false},
      {MailLayout::wide, Mailbox::brief(), Mailbox::important(), false},
      {MailLayout::panels, Mailbox::scheduled(), Mailbox::important(), false},
      {MailLayout::panels, Mailbox::folder("acc-1", "Work"), Mailbox::folder("acc-1", "Work"), false},
      {MailLayout::panels, Mailbox::flagged(), Mailbox::flagged(), false},
  };
  for (const auto &c : cases) {
    prefs.setLayout(c.layout);
    AppState state(prefs);
    state.setMailbox(c.from);
    state.setVisibleRows(rows("ab"));
    state.setSelection(ids("a"));
    state.setOpenedOutside(message("z"));
    const QUuid before = state.askRequest();
    state.openAsk();
    EXPECT_EQ(state.mailbox(), c.expected);
    EXPECT_EQ(state.showAsk(), c.sheet);
    if (c.sheet) {
      EXPECT_EQ(state.askRequest(), before);
      EXPECT_EQ(state.selection(), ids("a"));
    } else {
      EXPECT_NE(state.askRequest(), before);
      // Holds for the folder and flagged cases too, where the mailbox does not change, so the
      // clearing cannot be left to setMailbox.
      EXPECT_TRUE(state.selection().isEmpty());
      EXPECT_FALSE(state.openedOutside());
    }
  }
  prefs.setLayout(MailLayout::panels);
  prefs.setSmartInbox(false);
  AppState state(prefs);
  state.setMailbox(Mailbox::cleanup());
  state.openAsk();
  EXPECT_EQ(state.mailbox(), Mailbox::allInboxes());
}

// Real windows on the offscreen platform: the first window named "main" that
// is not a panel decides.
TEST_F(AppStateTest, ShowMainWindowBringsItForwardOrAsksTheShell) {
  AppState state(prefs);
  state.showMainWindow(); // nothing installed, no window: nothing happens

  int opened = 0;
  state.setOpenMainWindow([&] { ++opened; });
  state.showMainWindow();
  EXPECT_EQ(opened, 1);

  QWindow panel;
  // The name begins like that of a main window, so it is the Qt::Tool flag that has to rule this
  // window out.
  panel.setObjectName("main-panel");
  panel.setFlags(Qt::Tool);
  panel.show();
  state.showMainWindow();
  EXPECT_EQ(opened, 2) << "a panel is never the main window";

  QWindow main;
  main.setObjectName("main");
  main.resize(200, 100);
  main.show();
  state.showMainWindow();
  EXPECT_EQ(opened, 2) << "the visible main window is brought forward";

  main.hide();
  // Visible and named like a main window, but created after the hidden one, which has already
  // decided the outcome.
  QWindow later;
  later.setObjectName("main-2");
  later.show();
  state.showMainWindow();
  EXPECT_EQ(opened, 3) << "a hidden first main window is reopened; later ones are not examined";

  QWindow other;
  other.setObjectName("settings");
  other.show();
  main.close();
  state.setOpenMainWindow({});
  state.showMainWindow(); // hidden main window, no callback: nothing happens
  EXPECT_EQ(opened, 3);
}
