// Read, star, labels and snooze: the store changes at once, the server hears
// of it behind, undo restores exactly what changed, and snoozed mail comes
// back once.
#include "support/engine_world.h"

#include <gtest/gtest.h>

using namespace quirn;
using quirn::test::EngineWorld;
using quirn::test::FakeSync;

namespace {

// Fixture with an ordinary account and a Gmail one. The conversation "talk" in acct1 holds three
// messages: readOne, the oldest and already read; older, unread and starred; and newer, unread and
// without a star. The Gmail account has one unread message. Nearly every test acts on one row and
// checks what happened to the rest of its conversation.
struct FlagWorld : ::testing::Test {
  EngineWorld w{"flags", {"acct1", "gmail1"}};
  MailMessage older, newer, readOne, other;

  void SetUp() override {
    // The provider has to be set before the engine starts, since labels are sent to the server for
    // Gmail accounts and stay local for others.
    w.accounts[1].provider = ProviderKind::gmail;
    w.engine->setAccounts(w.accounts);
    older = w.put("acct1", "INBOX", 1, "talk", FolderRole::inbox, [&](MailMessage &m) {
      m.date = w.clock.now().addSecs(-7200);
      m.flagged = true;
    });
    newer = w.put("acct1", "INBOX", 2, "talk reply", FolderRole::inbox, [](MailMessage &m) { m.threadID = "talk"; });
    readOne = w.put("acct1", "INBOX", 3, "talk read", FolderRole::inbox, [&](MailMessage &m) {
      m.threadID = "talk";
      m.seen = true;
      m.date = w.clock.now().addSecs(-9000);
    });
    other = w.put("gmail1", "INBOX", 4, "news");
    w.engine->start();
  }

  // Reads the row from the store again, because the fixture's copies keep the values they had at
  // set-up. The row must exist.
  bool seen(const MailMessage &m) { return w.get(m.id)->seen; }
  bool flagged(const MailMessage &m) { return w.get(m.id)->flagged; }
};

}  // namespace

TEST_F(FlagWorld, MarkReadCoversTheConversationAndSendsOnlyWhatChanged) {
  w.engine->setSeen({newer}, true, true);
  EXPECT_TRUE(seen(older));
  EXPECT_TRUE(seen(newer));
  // The store has changed already, while the call to the server follows behind and needs this to
  // arrive.
  w.settle();
  const auto flags = w.sync().callsOf("flag");
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].flag, "\\Seen");
  EXPECT_TRUE(flags[0].add);
  // One call carries both ids, and readOne is missing from it because it was read before. Compared
  // as sets, so the order of the ids is free.
  EXPECT_EQ(QSet<QString>(flags[0].ids.begin(), flags[0].ids.end()), (QSet<QString>{older.id, newer.id}));
  EXPECT_EQ(w.engine->undoStack().size(), 1);

  // An action that changes nothing adds no undo step, so one undo still reaches the first action.
  w.engine->setSeen({newer}, true, true);  // nothing left to change
  EXPECT_EQ(w.engine->undoStack().size(), 1);

  w.engine->undo();
  EXPECT_FALSE(seen(older));
  EXPECT_FALSE(seen(newer));
  EXPECT_TRUE(seen(readOne)) << "undo restores only what the action changed";
  EXPECT_EQ(w.engine->toastText(), "Undid mark as read");
  w.settle();
  // The undo sends one more call, which takes the flag away again.
  EXPECT_EQ(w.sync().callsOf("flag").size(), 2u);
  EXPECT_FALSE(w.sync().callsOf("flag")[1].add);
}

TEST_F(FlagWorld, ToggleReadUsesTheConversationsUnreadCount) {
  const QList<MailMessage> rows = w.engine->messages(Mailbox::accountInbox("acct1"));
  ASSERT_EQ(rows.size(), 1);
  w.engine->toggleRead(rows);
  EXPECT_TRUE(seen(older));
  // The rows are fetched again because the first list still carries the old unread count. Now that
  // nothing is unread, the toggle marks the whole conversation unread, readOne included.
  w.engine->toggleRead(w.engine->messages(Mailbox::accountInbox("acct1")));
  EXPECT_FALSE(seen(readOne));
}

TEST_F(FlagWorld, MarkAllAsReadReportsItsCount) {
  w.engine->markRead(Mailbox::allInboxes());
  // Counts conversations and not messages: three messages are unread, but two of them belong to
  // "talk".
  EXPECT_EQ(w.engine->toastText(), "Marked 2 as read");
  EXPECT_TRUE(w.engine->toastUndoable());
  w.engine->markRead(Mailbox::allInboxes());
  EXPECT_EQ(w.engine->toastText(), "Marked 0 as read");
  // With nothing marked there is nothing to undo, so the toast offers no undo.
  EXPECT_FALSE(w.engine->toastUndoable());
}

TEST_F(FlagWorld, StarringAConversationStarsItsNewestMessageOnly) {
  // The star goes to newer although the action was given readOne: any row of a conversation stands
  // for all of it.
  w.engine->setFlagged({readOne}, true);
  EXPECT_TRUE(flagged(newer));
  w.engine->setFlagged({readOne}, false);
  EXPECT_FALSE(flagged(newer));
  EXPECT_TRUE(flagged(older)) << "an older starred message stays starred";
  w.engine->undo();
  EXPECT_TRUE(flagged(newer));
  EXPECT_EQ(w.engine->toastText(), "Undid unstar");

  // One starred row in the selection: toggling unstars them all.
  w.engine->toggleFlagged({*w.get(newer.id), other});
  EXPECT_FALSE(flagged(newer));
  w.settle();
  const auto flags = w.sync("gmail1").callsOf("flag");
  // The Gmail message had no star, yet the removal is sent for it: starring doesn't leave out
  // unchanged rows as marking read does.
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].flag, "\\Flagged");
  EXPECT_FALSE(flags[0].add);
}

TEST_F(FlagWorld, LabelsAddToAllThenRemoveFromAll) {
  // setLabel takes no direction. It adds the label while some conversation lacks it, and removes
  // it once all have it.
  w.engine->setLabel({newer, other}, "Work");
  EXPECT_EQ(w.get(older.id)->labels, QStringList{"Work"});
  EXPECT_EQ(w.get(other.id)->labels, QStringList{"Work"});
  w.engine->setLabel({newer}, "Alpha");
  EXPECT_EQ(w.get(newer.id)->labels, (QStringList{"Alpha", "Work"})) << "stored sorted";
  // Both conversations have Work by now, so the same call removes it, and Alpha stays on the one
  // that had it.
  w.engine->setLabel({newer, other}, "Work");
  EXPECT_EQ(w.get(newer.id)->labels, QStringList{"Alpha"});
  EXPECT_TRUE(w.get(other.id)->labels.isEmpty());
  w.settle();
  EXPECT_TRUE(w.sync("acct1").callsOf("label").empty()) << "labels of other accounts stay local";
  const auto gmail = w.sync("gmail1").callsOf("label");
  // One call to add and one to remove. Alpha was set on acct1 alone and isn't among them.
  ASSERT_EQ(gmail.size(), 2u);
  EXPECT_TRUE(gmail[0].add);
  EXPECT_FALSE(gmail[1].add);
  EXPECT_EQ(gmail[0].flag, "Work");
}

TEST_F(FlagWorld, LabelNamesThatWouldBreakTheListAreRefused) {
  // A comma or a line break can't be part of a label name, and a name of nothing but spaces counts
  // as empty.
  const QStringList bad{"a,b", "line\nbreak", "carriage\rreturn", "", "   "};
  for (const QString &name : bad) {
    w.engine->setLabel({newer}, name);
    EXPECT_TRUE(w.get(newer.id)->labels.isEmpty()) << name.toStdString();
    EXPECT_EQ(w.engine->toastSymbol(), "exclamationmark.triangle");
    EXPECT_FALSE(w.engine->toastText().isEmpty());
  }
  w.settle();
  EXPECT_TRUE(w.sync("gmail1").calls.empty());
  // Quote, percent sign and underscore have a meaning in SQL, but they are allowed in a label
  // name. No value means no problem.
  EXPECT_EQ(MailEngine::labelNameProblem("it's 50%_off"), std::nullopt);
}

TEST_F(FlagWorld, ServerFailureShowsTheErrorAndKeepsTheLocalChange) {
  // Set before the action, because the fake gives its reply when the call reaches it.
  w.sync().reply = FakeSync::Reply::fail;
  w.sync().failure = MailNetError::server("Flags are read-only here.");
  w.engine->setSeen({newer}, true, false);
  // The error comes back behind the action, so the toast shows it only after this.
  w.settle();
  EXPECT_EQ(w.engine->toastText(), "Flags are read-only here.");
  EXPECT_TRUE(seen(newer));
}

TEST_F(FlagWorld, SnoozeReadsTheConversationAndUndoKeepsItRead) {
  const QDateTime until = w.clock.now().addSecs(3 * 3600);
  w.engine->snooze({newer}, until);
  EXPECT_TRUE(w.engine->toastText().startsWith("Snoozed until ")) << w.engine->toastText().toStdString();
  EXPECT_TRUE(w.engine->toastUndoable());
  EXPECT_TRUE(seen(older));
  EXPECT_EQ(w.get(older.id)->snoozeUntil, until);
  // The whole conversation leaves the inbox, though only its newest message was passed in.
  EXPECT_TRUE(w.engine->messages(Mailbox::accountInbox("acct1")).isEmpty());
  w.engine->undo();
  EXPECT_EQ(w.get(older.id)->snoozeUntil, std::nullopt);
  // Undo takes back the snooze but not the reading that came with it.
  EXPECT_TRUE(seen(older));
  EXPECT_EQ(w.engine->messages(Mailbox::accountInbox("acct1")).size(), 1);
}

TEST_F(FlagWorld, SnoozedMailReturnsOnceAtItsTime) {
  w.engine->snooze({other}, w.clock.now().addSecs(45));
  // Drops what the snooze itself recorded, so that the calls checked below come from the wake
  // alone.
  w.services.calls.clear();
  // Duties run every 30 ticks; the wake time falls inside two passes' windows.
  for (int i = 0; i < 4; ++i) w.clock.advanceSecs(30);
  const QStringList presents = w.services.calls.filter("present:");
  EXPECT_EQ(presents, QStringList{"present:Back from snooze"});
  EXPECT_FALSE(seen(other));
  ASSERT_EQ(w.services.presented.size(), 1);
  EXPECT_EQ(w.services.presented[0].size(), 1);
}

TEST_F(FlagWorld, SnoozeThatEndedWhileClosedReturnsAtStart) {
  w.engine->snooze({other}, w.clock.now().addSecs(3600));
  w.clock.advanceSecs(10);  // one wake pass before the program closes
  w.restart();
  // The clock is set and not advanced, so the time passes with the program closed: two hours,
  // against a snooze of one.
  w.clock.set(w.clock.now().addSecs(7200));
  w.services.calls.clear();
  w.engine->start();
  // Checked without a settle in between: the start itself wakes the mail.
  EXPECT_FALSE(seen(other)) << "back unread at start";
  EXPECT_TRUE(w.services.calls.filter("present:").isEmpty()) << "but not announced as new";
  w.clock.advanceSecs(60);
  EXPECT_TRUE(w.services.calls.filter("present:").isEmpty());
}

TEST_F(FlagWorld, WakeAnnouncesAtMostThree) {
  for (int i = 0; i < 5; ++i) {
    const MailMessage m = w.put("acct1", "INBOX", 100 + i, QString("snoozed %1").arg(i));
    // All five end at 20 seconds, so the single pass at 30 wakes them together and announces them
    // in one group, cut to three.
    w.setSnooze(m.id, w.clock.now().addSecs(20));
  }
  w.clock.advanceSecs(30);
  ASSERT_EQ(w.services.presented.size(), 1);
  EXPECT_EQ(w.services.presented[0].size(), 3);
}

// More snoozes ended while the program was closed than one read returns:
// every one of them comes back, none is left snoozed for good.
TEST_F(FlagWorld, EverySnoozeThatEndedWhileClosedReturns) {
  // More than two full pages, so the wake has to go on past a page that came back full more than
  // once.
  const int n = 2 * MailEngine::kWakePage + 57;
  QList<MailMessage> many;
  for (int i = 0; i < n; ++i) {
    MailMessage m;
    m.account = "acct1";
    m.folder = "INBOX";
    m.uid = 1000 + i;
    m.id = QString("acct1|INBOX|%1").arg(m.uid);
    m.threadID = m.subject = QString("snoozed %1").arg(i);
    m.date = w.clock.now().addSecs(-3600 - i);
    m.folderRole = FolderRole::inbox;
    // Stored as read, so that waking shows as a change to unread and can be counted.
    m.seen = true;
    many << m;
  }
  ASSERT_TRUE(w.store->upsertMessages(many));
  // Some share one time, so that a page ends inside a group of equal times.
  for (int i = 0; i < n; ++i) w.setSnooze(many[i].id, w.clock.now().addSecs(600 + (i / 7)));
  w.restart();
  w.clock.set(w.clock.now().addSecs(7200));
  w.engine->start();
  auto unread = [&] {
    // The uid bound leaves out the fixture's own messages, and -1 marks a query without a result.
    return w.store->queryInt64s("SELECT COUNT(*) FROM messages WHERE uid >= 1000 AND seen=0").value(0, -1);
  };
  EXPECT_EQ(unread(), n);
  w.settle();
  qsizetype sent = 0;
  // Adds up the ids over all calls, however the messages were split between them. More than n
  // would mean that some were sent twice.
  for (const auto &c : w.sync().callsOf("flag")) sent += c.ids.size();
  EXPECT_EQ(sent, n) << "each woken message is marked unread on the server once";
  // Read again, they stay read: the later passes wake nothing twice.
  w.store->run("UPDATE messages SET seen=1 WHERE uid >= 1000");
  w.clock.advanceSecs(90);
  EXPECT_EQ(unread(), 0);
}

// The snoozed messages' index is the planner's choice, not a requirement: a
// store without it (it could not be made) still wakes its mail.
TEST_F(FlagWorld, SnoozedMailWakesWithoutTheSnoozeIndex) {
  w.engine->snooze({other}, w.clock.now().addSecs(45));
  // SQLite refuses a statement that demands a missing index through INDEXED BY, so the wake query
  // must leave the choice open.
  ASSERT_TRUE(w.store->exec("DROP INDEX IF EXISTS idx_engine_snooze_time"));
  w.services.calls.clear();
  for (int i = 0; i < 4; ++i) w.clock.advanceSecs(30);
  EXPECT_FALSE(seen(other));
  EXPECT_EQ(w.services.calls.filter("present:"), QStringList{"present:Back from snooze"});
}

// Gmail's system labels move or delete mail when they are "added": a name
// that begins with a backslash, or is one of its folder names, is refused
// before anything is stored or sent.
TEST_F(FlagWorld, SystemLabelNamesAreRefusedAndNeverReachTheServer) {
  // The accepted and refused names mark the edges of the rule. Leading spaces don't hide a
  // backslash, and "spam" is refused whatever its case. "Trash talk" merely begins with a folder
  // name, and "Re\Work" has its backslash inside, so both pass.
  const struct {
    const char *name;
    bool refused;
  } cases[] = {
      {"\\Trash", true},   {"\\Spam", true},    {"\\Important", true}, {" \\Inbox", true},
      {"\\Starred", true}, {"Trash", true},      {"spam", true},         {"[Gmail]/Trash", true},
      {"All Mail", true},  {"Trash talk", false}, {"Re\\Work", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one world, so calls and labels are cleared each time. A label left over
    // would also turn the next setLabel of that name into a removal.
    w.sync("gmail1").calls.clear();
    w.store->setLabels(other.id, {});
    w.engine->setLabel({other}, c.name);
    w.settle();
    const auto labelCalls = w.sync("gmail1").callsOf("label");
    if (c.refused) {
      EXPECT_TRUE(w.get(other.id)->labels.isEmpty());
      EXPECT_TRUE(labelCalls.empty());
      EXPECT_EQ(w.engine->toastSymbol(), "exclamationmark.triangle");
      // The toast gives the reason that labelNameProblem returns, so the check and the message
      // can't drift apart.
      EXPECT_EQ(w.engine->toastText(), MailEngine::labelNameProblem(c.name).value_or(""));
    } else {
      EXPECT_EQ(w.get(other.id)->labels, QStringList{c.name});
      ASSERT_EQ(labelCalls.size(), 1u);
      EXPECT_EQ(labelCalls[0].flag, c.name);
    }
  }
}

TEST_F(FlagWorld, BadgeCountsUnreadConversationsOfTheChosenView) {
  struct BadgeCase {
    bool smart;
    bool badge;
    std::optional<int> shown;
    int statusBar;
  };
  // Moves the Gmail message out of the important category, so that the smart count and the full
  // count differ, 1 against 2.
  w.store->run("UPDATE messages SET category=1 WHERE id=?", {other.id});
  // With the badge turned off no number is shown on it, but the status bar still gets its count of
  // 2.
  const std::vector<BadgeCase> cases = {
      {true, true, 1, 1},   // important only: the talk conversation
      {false, true, 2, 2},  // all inboxes
      {false, false, std::nullopt, 2},
  };
  for (const BadgeCase &c : cases) {
    w.services.smart = c.smart;
    w.services.badge = c.badge;
    w.engine->scheduleChange();
    // The scheduled change runs on the manual clock, so the new numbers appear only after this
    // advance.
    w.clock.advance(150);
    EXPECT_EQ(w.engine->badgeShown(), c.shown);
    EXPECT_EQ(w.services.statusCounts.last(), c.statusBar);
  }
  w.engine->markRead(Mailbox::allInboxes());
  w.clock.advance(150);
  EXPECT_EQ(w.engine->badgeShown(), std::nullopt) << "no unread mail clears the badge";
}

// The day names follow calendar days and not elapsed hours: 08:00 on 3 March is 23 hours after now
// and still reads as tomorrow.
TEST(SnoozeText, NamesTheDayRelativeToToday) {
  const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
  struct Case {
    QDateTime when;
    QString prefix;
  };
  // Days next to today get a name, and a date a week ahead is written out with its year. The
  // checks stop at "at ", which leaves the format of the time open.
  const std::vector<Case> cases = {
      {QDateTime(QDate(2026, 3, 2), QTime(17, 0)), "Today at "},
      {QDateTime(QDate(2026, 3, 3), QTime(8, 0)), "Tomorrow at "},
      {QDateTime(QDate(2026, 3, 1), QTime(8, 0)), "Yesterday at "},
      {QDateTime(QDate(2026, 3, 9), QTime(8, 0)), "9 Mar 2026 at "},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(MailEngine::relativeDateText(c.when, now).startsWith(c.prefix))
        << MailEngine::relativeDateText(c.when, now).toStdString();
}
