// Moves held back for undo: hidden at once, sent after six seconds, undone
// without the server ever seeing them, flushed at quit, and kept in the
// database so that a quit whose server never answers (or a crash) sends them
// at the next start.
#include "support/engine_world.h"

#include <gtest/gtest.h>

using namespace quirn;
using quirn::test::EngineWorld;
using quirn::test::FakeSync;

namespace {

// The conversation "alpha" has two inbox messages and one in the archive, "beta" has a single
// inbox message, and one message is already in the trash. Between them they show what a move takes
// along, what it leaves and when it turns into a deletion.
struct MoveWorld : ::testing::Test {
  EngineWorld w{"moves"};
  MailMessage a, a2, b, trashed;

  void SetUp() override {
    a = w.put("acct1", "INBOX", 1, "alpha");
    // The reply is half an hour old and the first message an hour, so "alpha reply" stands for the
    // conversation in the list and its id comes first in a move.
    a2 = w.put("acct1", "INBOX", 2, "alpha reply", FolderRole::inbox, [&](MailMessage &m) {
      m.threadID = "alpha";
      m.date = w.clock.now().addSecs(-1800);
    });
    w.put("acct1", "Archive", 3, "alpha elsewhere", FolderRole::archive, [](MailMessage &m) { m.threadID = "alpha"; });
    b = w.put("acct1", "INBOX", 4, "beta");
    trashed = w.put("acct1", "Trash", 5, "gone", FolderRole::trash);
    w.engine->start();
  }

  QStringList inbox() { return w.subjects(w.engine->messages(Mailbox::allInboxes())); }
  // A query that returns nothing gives -1, so a failed read cannot pass for an empty journal.
  qint64 journalRows() {
    const auto n = w.store->queryInt64s("SELECT COUNT(*) FROM pending_moves");
    return n.isEmpty() ? -1 : n.first();
  }
};

}  // namespace

TEST_F(MoveWorld, ArchiveHidesAtOnceAndReachesTheServerAfterTheHoldBack) {
  // Only one message is passed, but the whole conversation leaves the inbox. Its two messages make
  // one move, and so one journal row.
  w.engine->archive({a});
  EXPECT_EQ(inbox(), QStringList{"beta"});
  EXPECT_EQ(w.engine->count(Mailbox::allInboxes(), false), 1);
  EXPECT_EQ(w.engine->toastText(), "Archived");
  EXPECT_EQ(w.engine->toastSymbol(), "archivebox");
  EXPECT_TRUE(w.engine->toastUndoable());
  EXPECT_EQ(journalRows(), 1);

  // The hold-back ends at exactly 6000 ms: nothing has been sent after 5999, and one more
  // millisecond sends the move.
  w.clock.advance(5999);
  EXPECT_TRUE(w.sync().calls.empty());
  w.clock.advance(1);
  w.settle();
  const auto moves = w.sync().callsOf("move");
  ASSERT_EQ(moves.size(), 1u);
  // The whole conversation in that account and folder; not its copy elsewhere.
  EXPECT_EQ(moves[0].ids, (QStringList{a2.id, a.id}));
  EXPECT_EQ(moves[0].role, FolderRole::archive);
  // Once the server has taken the move, the rows are no longer held hidden and the journal row is
  // gone. They stay out of the inbox because they are now stored in the archive.
  EXPECT_TRUE(w.engine->hidden().isEmpty());
  EXPECT_EQ(journalRows(), 0);
  const QList<MailMessage> archived = w.engine->messages(Mailbox::role(FolderRole::archive));
  ASSERT_EQ(archived.size(), 1);
  EXPECT_EQ(archived[0].threadCount, 3) << "the moved rows joined their archived copy";
}

TEST_F(MoveWorld, UndoInTimeSendsNothing) {
  w.engine->archive({a});
  w.clock.advanceSecs(2);
  w.engine->undo();
  // The conversation returns under its newest subject. The journal row is removed as well, or the
  // next start would send a move the user had taken back.
  EXPECT_EQ(inbox(), (QStringList{"alpha reply", "beta"}));
  EXPECT_EQ(w.engine->toastText(), "Undid archived");
  EXPECT_EQ(journalRows(), 0);
  // This runs well past the original deadline, so a hold-back timer that is still set must find
  // nothing to send.
  w.clock.advanceSecs(10);
  w.settle();
  EXPECT_TRUE(w.sync().calls.empty());
}

TEST_F(MoveWorld, UndoAfterTheMoveWasSentOnlyReports) {
  w.engine->archive({a});
  // Seven seconds is one more than the hold-back, so the move has reached the server before undo
  // is called.
  w.clock.advanceSecs(7);
  w.settle();
  w.engine->undo();
  EXPECT_EQ(w.engine->toastText(), "Undo isn't available any more for that change");
  EXPECT_EQ(w.engine->redoStack().size(), 1u);
  // Redo finds no rows of the conversation left in the inbox: nothing happens.
  w.engine->redo();
  w.clock.advanceSecs(7);
  w.settle();
  EXPECT_EQ(w.sync().callsOf("move").size(), 1u);
}

TEST_F(MoveWorld, RedoMakesANewHeldBackMove) {
  w.engine->trash({b});
  w.engine->undo();
  w.engine->redo();
  EXPECT_EQ(w.engine->toastText(), "Moved to Trash");
  // The undone move never reaches the server, and the redone one gets a full hold-back of its own:
  // still hidden after 5 seconds, sent after 6.
  EXPECT_EQ(w.engine->undoStack().size(), 2) << "the redone entry and the new move's";
  w.clock.advanceSecs(5);
  EXPECT_FALSE(inbox().contains("beta"));
  w.clock.advanceSecs(1);
  w.settle();
  ASSERT_EQ(w.sync().callsOf("move").size(), 1u);
  EXPECT_EQ(w.sync().callsOf("move")[0].role, FolderRole::trash);
}

TEST_F(MoveWorld, TitlesCountTheRowsGiven) {
  struct TitleCase {
    // The wording depends on how many rows were passed, not on how many messages they stand for.
    // Archiving "alpha" moves two messages and still says "Archived".
    std::function<void()> act;
    QString title;
  };
  const MailMessage c = w.put("acct1", "INBOX", 10, "gamma");
  const std::vector<TitleCase> cases = {
      {[&] { w.engine->archive({a}); }, "Archived"},
      {[&] { w.engine->archive({a, b, c}); }, "Archived 3 conversations"},
      {[&] { w.engine->trash({b}); }, "Moved to Trash"},
      {[&] { w.engine->trash({a, b, c}); }, "Moved 3 to Trash"},
  };
  for (const TitleCase &t : cases) {
    t.act();
    EXPECT_EQ(w.engine->toastText(), t.title);
    // Each undo puts the conversations back in the inbox, so that the next case can move them
    // again.
    w.engine->undo();
  }
}

TEST_F(MoveWorld, ArchivingArchivedMailDoesNothing) {
  const MailMessage archived = *w.get("acct1|Archive|3");
  // The row already has the role it would be moved to. No toast and no undo entry appear, since
  // there is nothing to take back.
  w.engine->archive({archived});
  EXPECT_FALSE(w.engine->hasToast());
  EXPECT_TRUE(w.engine->undoStack().isEmpty());
}

TEST_F(MoveWorld, TrashingTrashedMailDeletesForGood) {
  // The selection is split: the message already in the trash is deleted on the server at once,
  // without any hold-back, while the other becomes an ordinary move. The clock does not advance
  // here, so only the delete can have been sent.
  w.engine->trash({trashed, b});
  w.settle();
  const auto deletes = w.sync().callsOf("delete");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].ids, QStringList{trashed.id});
  EXPECT_EQ(w.engine->toastText(), "Moved to Trash") << "the move's notice replaces the delete's";
  EXPECT_EQ(w.engine->undoStack().size(), 1) << "only the move can be undone";

  // An empty list still produces the notice, which makes it easy to check that a permanent delete
  // offers no undo.
  w.engine->deleteForever({});
  EXPECT_EQ(w.engine->toastText(), "Deleted forever");
  EXPECT_FALSE(w.engine->toastUndoable());
}

TEST_F(MoveWorld, FailedServerMoveShowsTheErrorAndTheRowsReturn) {
  // An error the server itself reports is final. The rows reappear and the journal row is dropped,
  // unlike after a lost connection.
  w.sync().reply = FakeSync::Reply::fail;
  w.sync().failure = MailNetError::server("This account has no trash folder.");
  w.engine->trash({b});
  w.clock.advanceSecs(6);
  w.settle();
  EXPECT_EQ(w.engine->toastText(), "This account has no trash folder.");
  EXPECT_TRUE(inbox().contains("beta"));
  EXPECT_EQ(journalRows(), 0) << "a refused move is reported, not retried";
}

TEST_F(MoveWorld, MoveOfAStoppedAccountStaysHiddenAndJournalled) {
  // Without a synchronisation there is nobody to send the move when the hold-back ends. It is kept
  // rather than failed: the row stays hidden and the journal keeps it for later.
  w.engine->stopSync("acct1");
  w.engine->archive({b});
  w.clock.advanceSecs(7);
  w.settle();
  EXPECT_FALSE(inbox().contains("beta"));
  EXPECT_EQ(journalRows(), 1);
}

TEST_F(MoveWorld, MoveToAChosenFolder) {
  // A move is aimed either at a role or at a folder path. Here the role is left empty and the path
  // is given, and the server call must carry both just so.
  w.engine->move({b}, std::nullopt, QString("Projects/2026"), "Moved to Projects/2026", "folder");
  w.clock.advanceSecs(6);
  w.settle();
  const auto moves = w.sync().callsOf("move");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].role, std::nullopt);
  EXPECT_EQ(moves[0].path, QString("Projects/2026"));
}

TEST_F(MoveWorld, FlushSendsEveryHeldBackMoveAtOnce) {
  w.engine->archive({a});
  w.engine->trash({b});
  // The clock has not moved since the two moves were made, so both calls come from the flush and
  // not from the hold-back timers.
  QFuture<void> flushed = w.engine->flushPendingMoves();
  w.settle();
  EXPECT_TRUE(flushed.isFinished());
  EXPECT_EQ(w.sync().callsOf("move").size(), 2u);
  EXPECT_TRUE(w.engine->pending().isEmpty());
  EXPECT_EQ(journalRows(), 0);
  w.clock.advanceSecs(7);
  w.settle();
  EXPECT_EQ(w.sync().callsOf("move").size(), 2u) << "the hold-back timers find nothing left";
}

TEST_F(MoveWorld, SilentServerAtQuitLeavesTheMoveForTheNextStart) {
  w.sync().reply = FakeSync::Reply::never;
  w.engine->archive({b});
  // The move is sent but never answered, so the flush can end only through its time limit. The
  // journal row survives because nothing confirmed the move.
  QFuture<void> flushed = w.engine->flushPendingMoves();
  w.settle();
  EXPECT_FALSE(flushed.isFinished());
  w.clock.advance(MailEngine::kFlushLimitMs);
  w.settle();
  EXPECT_TRUE(flushed.isFinished()) << "the quit goes on after the limit";
  EXPECT_EQ(journalRows(), 1);

  // The restart keeps the database but brings a new engine and a new fake that answers normally.
  // The move is known from here on only through the journal.
  w.restart();
  w.engine->start();
  EXPECT_FALSE(inbox().contains("beta")) << "still hidden until the server has it";
  w.settle();
  EXPECT_TRUE(w.sync().calls.empty()) << "the account's folders are not known before its first pass";
  // A pass that starts and then fails does not release the move. Only the idle state, which marks
  // a completed pass, does.
  w.engine->updateSyncState("acct1", MailEngine::SyncState::syncing());
  w.engine->updateSyncState("acct1", MailEngine::SyncState::failed("offline"));
  w.settle();
  EXPECT_TRUE(w.sync().calls.empty());
  w.engine->updateSyncState("acct1", MailEngine::SyncState::idle(w.clock.now()));
  w.settle();
  const auto moves = w.sync().callsOf("move");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].ids, QStringList{b.id});
  EXPECT_EQ(moves[0].role, FolderRole::archive);
  EXPECT_EQ(journalRows(), 0);
}

TEST_F(MoveWorld, LostConnectionAtQuitKeepsTheMove) {
  w.sync().reply = FakeSync::Reply::fail;
  // A timeout says nothing about whether the server would accept the move, so the journal keeps
  // it, whereas an error answer from the server removes it.
  w.sync().failure = MailNetError::timeout();
  w.engine->archive({b});
  w.engine->flushPendingMoves();
  w.settle();
  EXPECT_EQ(journalRows(), 1);
}

TEST_F(MoveWorld, CrashBeforeTheHoldBackEndsSendsAtNextStart) {
  w.engine->archive({a});
  w.restart();  // no flush: the process ended
  w.engine->start();
  // The first completed pass releases the journalled move. One call with both ids shows that the
  // conversation was journalled as a unit.
  w.engine->updateSyncState("acct1", MailEngine::SyncState::idle(w.clock.now()));
  w.settle();
  ASSERT_EQ(w.sync().callsOf("move").size(), 1u);
  EXPECT_EQ(w.sync().callsOf("move")[0].ids, (QStringList{a2.id, a.id}));
}

TEST_F(MoveWorld, HiddenRowsLeaveConversationsAndCountsButNotTheSnoozedCount) {
  // "beta" is both snoozed and hidden by its move. It has left the inbox count but is still
  // counted as snoozed.
  w.setSnooze(b.id, w.clock.now().addSecs(3600));
  w.engine->archive({a});
  w.engine->trash({b});
  QStringList thread;
  // Hiding applies to the two inbox messages of the conversation, so its archived message remains
  // visible when the conversation is opened.
  for (const MailMessage &m : w.engine->threadMessages("alpha")) thread << m.subject;
  EXPECT_EQ(thread, QStringList{"alpha elsewhere"});
  EXPECT_EQ(w.engine->count(Mailbox::allInboxes(), false), 0);
  EXPECT_EQ(w.engine->count(Mailbox::snoozed(), false), 1);
}

namespace {

// In IMAP a UID identifies a message only together with the folder's UIDVALIDITY. These tests
// store that value so that a resumed move can be checked against it.
void setInboxValidity(EngineWorld &w, qint64 validity) {
  MailFolder f;
  f.account = "acct1";
  f.path = "INBOX";
  f.name = "INBOX";
  f.role = FolderRole::inbox;
  ASSERT_TRUE(w.store->upsertFolder(f));
  // As a folder's pass records it.
  ASSERT_TRUE(w.store->run("UPDATE folders SET uidvalidity=? WHERE account='acct1' AND path='INBOX'", {validity}));
}

}  // namespace

// A move the last run journalled is sent after this run's first good pass,
// which may have changed the rows since: only rows that are still the
// messages the user moved go to the server, as they are stored now.
TEST(ResumedMoves, OnlyRowsThatAreStillTheSameMessagesAreSent) {
  const struct {
    const char *name;
    // What the first good pass did to the moved row.
    std::function<void(EngineWorld &, const MailMessage &)> pass;
    // True if the journalled move must still reach the server. A changed flag leaves the message
    // the same one, so it is sent, while a deleted or replaced row is not.
    bool sent;
    QString inInbox;  // the subject left in the inbox, if any
  } cases[] = {
      {"unchanged", [](EngineWorld &, const MailMessage &) {}, true, ""},
      {"flags changed", [](EngineWorld &w, const MailMessage &m) {
         w.store->run("UPDATE messages SET flagged=1 WHERE id=?", {m.id});
       }, true, ""},
      {"deleted on the server", [](EngineWorld &w, const MailMessage &m) { w.store->deleteMessage(m.id); }, false, ""},
      {"UIDVALIDITY changed: the id names another message",
       [](EngineWorld &w, const MailMessage &m) {
         // The new message takes over the uid, and so the id "acct1|INBOX|4", of the one that was
         // moved. Sent by id alone, the move would archive "gamma", which the user never touched.
         setInboxValidity(w, 8);
         w.store->deleteMessage(m.id);
         w.put("acct1", "INBOX", m.uid, "gamma");
       },
       false, "gamma"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w(QString("resumed-") + c.name);
    // The validity has to be stored before the move is made, so that the move belongs to 7 and the
    // last case can change it to 8.
    setInboxValidity(w, 7);
    const MailMessage b = w.put("acct1", "INBOX", 4, "beta");
    w.engine->start();
    w.engine->archive({b});
    w.restart();  // the process ended before the hold-back did
    w.engine->start();
    EXPECT_TRUE(w.subjects(w.engine->messages(Mailbox::allInboxes())).isEmpty()) << "hidden until sent";
    // The change comes between start() and the idle state, where a real first pass would make it,
    // and so before the move is released.
    c.pass(w, b);
    w.engine->updateSyncState("acct1", MailEngine::SyncState::idle(w.clock.now()));
    w.settle();
    const auto moves = w.sync().callsOf("move");
    if (c.sent) {
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0].ids, QStringList{b.id});
    } else {
      EXPECT_TRUE(moves.empty());
    }
    const QStringList inbox = w.subjects(w.engine->messages(Mailbox::allInboxes()));
    EXPECT_EQ(inbox, c.inInbox.isEmpty() ? QStringList{} : QStringList{c.inInbox});
    // A move that is dropped has to be cleared away like one that was sent. A hidden id left
    // behind would keep "gamma" out of the inbox, and a journal row left behind would be tried
    // again at the next start.
    EXPECT_TRUE(w.engine->hidden().isEmpty());
    EXPECT_EQ(w.store->queryInt64s("SELECT COUNT(*) FROM pending_moves").value(0, -1), 0);
  }
}

// An account that fails its passes never gets to send the earlier run's
// moves: their rows are shown again with the error instead of staying
// hidden all run, and a later good pass still sends them.
TEST(ResumedMoves, AFailingAccountShowsTheRowsAgainUntilAGoodPass) {
  EngineWorld w("resumed-failing");
  setInboxValidity(w, 7);
  const MailMessage b = w.put("acct1", "INBOX", 4, "beta");
  w.engine->start();
  w.engine->archive({b});
  w.restart();
  w.engine->start();
  auto inbox = [&] { return w.subjects(w.engine->messages(Mailbox::allInboxes())); };
  EXPECT_TRUE(inbox().isEmpty());
  // Hidden rows are given back when the pass fails, but the move itself is not given up: the inbox
  // shows "beta" again while the journal still holds its row.
  w.engine->updateSyncState("acct1", MailEngine::SyncState::syncing());
  w.engine->updateSyncState("acct1", MailEngine::SyncState::failed("The server didn't answer."));
  w.settle();
  EXPECT_EQ(inbox(), QStringList{"beta"});
  EXPECT_TRUE(w.engine->toastText().contains("The server didn't answer.")) << w.engine->toastText().toStdString();
  EXPECT_EQ(w.engine->toastSymbol(), "exclamationmark.triangle");
  EXPECT_TRUE(w.sync().calls.empty());
  EXPECT_EQ(w.store->queryInt64s("SELECT COUNT(*) FROM pending_moves").value(0, -1), 1) << "kept for a good pass";

  // The good pass sends the move although its row is visible again, and only then is the journal
  // emptied.
  w.engine->updateSyncState("acct1", MailEngine::SyncState::idle(w.clock.now()));
  w.settle();
  ASSERT_EQ(w.sync().callsOf("move").size(), 1u);
  EXPECT_EQ(w.sync().callsOf("move")[0].ids, QStringList{b.id});
  EXPECT_EQ(w.store->queryInt64s("SELECT COUNT(*) FROM pending_moves").value(0, -1), 0);
}
