// The engine's own machinery on an injected clock: the tick and its periodic
// duties, notices and their expiry, change coalescing, sync states and the
// refresh indicator, and the undo history.
#include "engine/account_sync_handle.h"
#include "engine/mail_engine.h"
#include "support/fake_sync.h"
#include "support/manual_clock.h"
#include "support/recording_services.h"
#include "support/test_env.h"
#include "store/mail_store.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace quirn;
using quirn::test::ManualClock;
using quirn::test::RecordingServices;

namespace {

// The counter gives each fixture in the process a directory of its own (core-1, core-2 and so on),
// so no test sees rows of another.
QString freshDatabase() {
  static int n = 0;
  return quirn::test::freshDir(QString("core-%1").arg(++n)) + "/mail.sqlite";
}

// The member order matters: the engine is given the clock, the services and the store, so it is
// declared last, which makes it the last built and the first destroyed.
struct EngineFixture : ::testing::Test {
  ManualClock clock;
  RecordingServices services;
  MailStore store{freshDatabase()};
  MailEngine engine{clock, &services};

  EngineFixture() {
    engine.setStore(&store);
    engine.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  }

  // The fake gets no store, so its answers never change rows. The engine holds the same object
  // that is returned, which lets a test read its counters afterwards.
  std::shared_ptr<test::FakeSync> addAccount(const QString &id) {
    auto s = std::make_shared<test::FakeSync>();
    engine.addSyncer(id, s);
    return s;
  }
};

}  // namespace

// ---- Tick and periodic duties ----------------------------------------------

struct DutyCase {
  // Selects the second duty of the pass: restore when live sync is on, backup when it is off.
  bool liveSync;
  QStringList expected;
};

class TickDuties : public EngineFixture, public ::testing::WithParamInterface<DutyCase> {};

TEST_P(TickDuties, RunEveryThirtiethTickInOrder) {
  services.live = GetParam().liveSync;
  // A message whose snooze ends ten seconds in: the wake duty announces it.
  MailMessage m;
  m.id = "a|INBOX|1";
  m.account = "a";
  m.folder = "INBOX";
  m.uid = 1;
  m.threadID = "t";
  m.date = clock.now();
  m.seen = true;
  store.upsertMessages(m);
  // Ten seconds falls between two duty passes. The snooze is over at tick 10, yet the announcement
  // is expected only with the pass at tick 30.
  store.run("UPDATE messages SET snooze_until=? WHERE id=?", {toUnixSeconds(clock.now().addSecs(10)), m.id});

  engine.start();
  clock.advanceSecs(29);
  EXPECT_EQ(engine.tickCount(), 29);
  // An empty log after 29 ticks shows that the duties wait for a full round and don't run at
  // start.
  EXPECT_TRUE(services.calls.isEmpty()) << services.calls.join(",").toStdString();
  clock.advanceSecs(1);
  // The list is compared whole, so this also fixes the order: the announcement comes after the
  // other duties.
  EXPECT_EQ(services.calls, GetParam().expected + QStringList{"present:Back from snooze"});
  services.calls.clear();
  clock.advanceSecs(29);
  EXPECT_TRUE(services.calls.isEmpty());
  clock.advanceSecs(1);
  EXPECT_EQ(engine.tickCount(), 60);
  EXPECT_EQ(services.calls, GetParam().expected) << "woken once, not again on the next pass";
}

INSTANTIATE_TEST_SUITE_P(Engine, TickDuties,
                         ::testing::Values(DutyCase{true, {"brief", "restore", "pendingSnoozes"}},
                                           DutyCase{false, {"brief", "backup", "pendingSnoozes"}}),
                         // Stable names: the default prints the case's bytes, heap pointers included,
                         // so CTest's discovered names would not match the next run's.
                         [](const auto &info) { return std::string(info.param.liveSync ? "LiveSync" : "Backup"); });

TEST_F(EngineFixture, StartIsIdempotentAndCreationStartsNothing) {
  // No timer may exist before start(). Afterwards a second ticking timer from the repeated start()
  // would make the count 6 after three seconds, not 3.
  EXPECT_EQ(clock.pendingTimers(), 0);
  engine.start();
  engine.start();
  clock.advanceSecs(3);
  EXPECT_EQ(engine.tickCount(), 3);
}

// ---- Toast -------------------------------------------------------------------

TEST_F(EngineFixture, ToastGoesOnFirstTickAfterItsExpiry) {
  engine.start();
  MailEngine::Toast t;
  t.text = "Archived";
  // With the expiry at second 2, the tick at second 2 finds the two times equal and keeps the
  // notice; the tick at second 3 is the first one past it.
  t.expires = clock.now().addSecs(2);
  engine.setToast(t);
  clock.advanceSecs(2);  // tick at exactly the expiry: it stays
  ASSERT_TRUE(engine.hasToast());
  clock.advanceSecs(1);
  EXPECT_FALSE(engine.hasToast());

  t = MailEngine::Toast{};
  // A notice that has already expired when it is set is still removed by the tick, not refused by
  // setToast().
  t.expires = clock.now().addSecs(-2);
  engine.setToast(t);
  clock.advanceSecs(1);
  EXPECT_FALSE(engine.hasToast());
}

TEST_F(EngineFixture, ToastWithSameIdChangesNothing) {
  QSignalSpy spy(&engine, &MailEngine::toastChanged);
  MailEngine::Toast t;
  t.text = "One";
  engine.setToast(t);
  // The copy carries the id of the original, and the id alone decides whether a notice is new, so
  // the different text is ignored.
  MailEngine::Toast same = t;
  same.text = "Other text";
  engine.setToast(same);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(engine.toastText(), "One");
  // A freshly made Toast has an id of its own and counts as a change even with no text. Of the two
  // clearings that follow, only the first does, which gives 3 signals.
  engine.setToast(MailEngine::Toast{});
  EXPECT_EQ(spy.count(), 2);
  engine.setToast(std::nullopt);
  engine.setToast(std::nullopt);
  EXPECT_EQ(spy.count(), 3);
}

// ---- Change coalescing -----------------------------------------------------

TEST_F(EngineFixture, TenReportsWithinTheWindowRaiseRevisionOnce) {
  QSignalSpy spy(&engine, &MailEngine::revisionChanged);
  for (int i = 0; i < 10; ++i) {
    engine.scheduleChange();
    // Reports come at 0, 10 and so on up to 90 ms, and the loop ends at 100 ms. The rise is due at
    // 150 ms, counted from the first report; a window restarted by each report would end at 240
    // ms.
    clock.advance(10);  // all ten within 100 ms
  }
  EXPECT_EQ(engine.revision(), 0);
  clock.advance(49);
  EXPECT_EQ(engine.revision(), 0) << "no rise before 150 ms after the first report";
  clock.advance(1);
  EXPECT_EQ(engine.revision(), 1);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(engine.changeScheduled());

  engine.scheduleChange();  // right after the rise: a new window
  clock.advance(150);
  EXPECT_EQ(engine.revision(), 2);
  clock.advanceSecs(5);
  EXPECT_EQ(engine.revision(), 2) << "never a rise without a report";
}

// ---- Sync states and refresh -----------------------------------------------

TEST_F(EngineFixture, SyncingStateMarksCycleStartOthersDoNot) {
  addAccount("a");
  EXPECT_FALSE(engine.cycleStart().contains("a")) << "starting an account is not a pass";
  engine.updateSyncState("a", MailEngine::SyncState::syncing());
  const QDateTime began = clock.now();
  EXPECT_EQ(engine.cycleStart().value("a"), began);
  clock.advanceSecs(3);
  // Neither the end of a pass nor a failure may move the start, because the refresh indicator
  // compares that time with its own.
  engine.updateSyncState("a", MailEngine::SyncState::idle(clock.now()));
  engine.updateSyncState("a", MailEngine::SyncState::failed("down"));
  EXPECT_EQ(engine.cycleStart().value("a"), began);
  EXPECT_EQ(engine.status().value("a"), MailEngine::SyncState::failed("down"));
}

TEST_F(EngineFixture, RefreshEndsWhenEveryAccountFinishedAPassBegunAfterIt) {
  auto a = addAccount("a");
  auto b = addAccount("b");
  // The pass of b begins at the same clock time as the refresh, which still counts as begun after
  // it, so b needs no second pass.
  engine.updateSyncState("b", MailEngine::SyncState::syncing());
  engine.refresh(true);
  EXPECT_EQ(a->pokes, 1);
  EXPECT_EQ(b->pokes, 1);
  ASSERT_TRUE(engine.refreshing());

  clock.advanceSecs(1);
  engine.updateSyncState("a", MailEngine::SyncState::syncing());
  clock.advanceSecs(2);
  engine.updateSyncState("a", MailEngine::SyncState::idle(clock.now()));
  EXPECT_TRUE(engine.refreshing()) << "b is still syncing";
  // A failed pass counts as finished too; otherwise one unreachable account would keep the
  // indicator on until the time limit.
  engine.updateSyncState("b", MailEngine::SyncState::failed("Connection lost"));
  EXPECT_FALSE(engine.refreshing());
}

struct PassStartCase {
  // How long the pass had been running when the refresh was asked for. At 2.0 the pass is too old
  // to answer it, while 0.5 lies exactly on the limit and is still accepted.
  double beganBeforeRefresh;  // seconds
  bool ends;
};

class RefreshTolerance : public EngineFixture, public ::testing::WithParamInterface<PassStartCase> {};

TEST_P(RefreshTolerance, PassMustBeginAfterTheRefreshWithinHalfASecond) {
  addAccount("a");
  engine.updateSyncState("a", MailEngine::SyncState::syncing());
  // Moving the clock between the start of the pass and the refresh creates the age under test.
  clock.advance(qint64(GetParam().beganBeforeRefresh * 1000));
  engine.refresh(true);
  clock.advanceSecs(1);
  engine.updateSyncState("a", MailEngine::SyncState::idle(clock.now()));
  EXPECT_EQ(!engine.refreshing(), GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(Engine, RefreshTolerance,
                         ::testing::Values(PassStartCase{2.0, false}, PassStartCase{0.3, true},
                                           PassStartCase{0.5, true}, PassStartCase{0.0, true}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(EngineFixture, RefreshOfASilentAccountEndsAtTheLimit) {
  addAccount("a");
  engine.refresh(true);
  // A finished pass of an id without an actor must neither end the refresh nor stand in for a,
  // which stays silent.
  engine.updateSyncState("b", MailEngine::SyncState::idle(clock.now()));  // not a running account
  EXPECT_TRUE(engine.refreshing());
  clock.advanceSecs(44.9);
  EXPECT_TRUE(engine.refreshing());
  clock.advanceSecs(0.1);
  EXPECT_FALSE(engine.refreshing());
}

TEST_F(EngineFixture, SecondRefreshRestartsTheLimitForItsOwnDate) {
  addAccount("a");
  engine.refresh(true);
  clock.advanceSecs(20);
  engine.refresh(true);
  // The clock is at 45 s, where the first refresh's limit falls due. It must leave the indicator
  // alone, as the second refresh, begun at 20 s, runs until 65 s.
  clock.advanceSecs(25);  // the first refresh's 45 s: a different date now
  EXPECT_TRUE(engine.refreshing());
  clock.advanceSecs(20);
  EXPECT_FALSE(engine.refreshing());
}

TEST_F(EngineFixture, RefreshWithoutAccountsDoesNothing) {
  engine.refresh(true);
  EXPECT_FALSE(engine.refreshing());
  // Not even the timer for the time limit may be left behind.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(EngineFixture, AutomaticRefreshPokesWithoutIndicator) {
  auto a = addAccount("a");
  engine.refresh(false);
  EXPECT_EQ(a->pokes, 1);
  EXPECT_FALSE(engine.refreshing());
}

TEST_F(EngineFixture, AddingARunningAccountAgainChangesNothing) {
  auto a = addAccount("a");
  EXPECT_EQ(a->starts, 1);
  engine.updateSyncState("a", MailEngine::SyncState::idle(clock.now()));
  // The second actor is neither started nor put in place of the first, and the idle state
  // survives, so adding twice doesn't reset a running account.
  auto again = addAccount("a");
  EXPECT_EQ(again->starts, 0);
  EXPECT_EQ(engine.status().value("a").kind, MailEngine::SyncState::Kind::idle);
}

TEST_F(EngineFixture, StopSyncDropsStatusAndReportsAChange) {
  auto a = addAccount("a");
  engine.stopSync("a");
  EXPECT_EQ(a->stops, 1);
  EXPECT_FALSE(engine.status().contains("a"));
  // The change goes through the same 150 ms window as other reports, so the revision rises only
  // after it.
  clock.advance(150);
  EXPECT_EQ(engine.revision(), 1);

  // A state is accepted for an id that has no actor, which is how an entry can exist with nothing
  // to stop.
  engine.updateSyncState("ghost", MailEngine::SyncState::syncing());
  engine.stopSync("ghost");  // no actor: the entry still goes
  EXPECT_FALSE(engine.status().contains("ghost"));
  EXPECT_TRUE(engine.cycleStart().contains("ghost")) << "pass starts outlive the account";
}

TEST_F(EngineFixture, SyncAccountNowReachesOnlyARunningAccount) {
  auto a = addAccount("a");
  engine.syncAccountNow("a", "INBOX/Lists");
  engine.syncAccountNow("b", "INBOX");
  EXPECT_EQ(a->synced, QStringList{"INBOX/Lists"});
}

TEST(EngineSql, QuotedListDoublesApostrophes) {
  EXPECT_EQ(MailEngine::sqlQuotedList({"O'Brien"}), QStringList{"'O''Brien'"});
  EXPECT_TRUE(MailEngine::sqlQuotedList({}).isEmpty());
}

// ---- Undo and redo ---------------------------------------------------------

TEST_F(EngineFixture, UndoHistoryKeepsTheNewestFifty) {
  QList<int> undone;
  // Actions 0 to 50 are pushed and number 0 is dropped. The 51 undos then run 50 down to 1, and
  // the last one finds the stack empty and beeps.
  for (int i = 0; i < 51; ++i) engine.pushUndo(QString::number(i), [&undone, i] { undone << i; }, [] {});
  ASSERT_EQ(engine.undoStack().size(), 50);
  for (int i = 0; i < 51; ++i) engine.undo();
  ASSERT_EQ(undone.size(), 50);
  EXPECT_EQ(undone.first(), 50);
  EXPECT_EQ(undone.last(), 1) << "the first action fell off the history";
  EXPECT_EQ(services.calls, QStringList{"beep"});
}

TEST_F(EngineFixture, UndoConfirmsWithTheTitleInLowerCase) {
  bool undone = false;
  engine.pushUndo("Mark as Read", [&] { undone = true; }, [] {});
  // An undoable notice of six seconds is put up first, so the checks below prove that the
  // confirmation replaces it with its own text, symbol and three-second life.
  engine.showToast("something", "clock", true, 6);
  engine.undo();
  EXPECT_TRUE(undone);
  EXPECT_EQ(engine.toastText(), "Undid mark as read");
  EXPECT_EQ(engine.toastSymbol(), "arrow.uturn.backward");
  EXPECT_FALSE(engine.toastUndoable());
  ASSERT_TRUE(engine.toast());
  EXPECT_EQ(engine.toast()->expires, clock.now().addSecs(3));
  EXPECT_EQ(engine.redoStack().size(), 1);
}

TEST_F(EngineFixture, UndoStepsOwnNoticeStays) {
  // The undo step shows a notice itself. undo() must not cover it with its usual confirmation, and
  // the action still moves to the redo stack.
  engine.pushUndo("Archived", [&] { engine.showToast("Undo isn't available any more for that change", "x", false, 3); },
                  [] {});
  engine.undo();
  EXPECT_EQ(engine.toastText(), "Undo isn't available any more for that change");
  EXPECT_EQ(engine.redoStack().size(), 1);
}

TEST_F(EngineFixture, NewActionEndsTheRedoHistory) {
  int redone = 0;
  engine.pushUndo("Star", [] {}, [&] { ++redone; });
  engine.undo();
  // Pushing drops the undone "Star" from the redo stack, so redo() finds nothing to run and beeps.
  engine.pushUndo("Unstar", [] {}, [] {});
  engine.redo();
  EXPECT_EQ(redone, 0);
  EXPECT_EQ(services.calls, QStringList{"beep"});
}

TEST_F(EngineFixture, RedoGoesBackOnTheUndoStackWithoutEndingRedoHistory) {
  QStringList log;
  engine.pushUndo("A", [&] { log << "undo A"; }, [&] { log << "redo A"; });
  engine.pushUndo("B", [&] { log << "undo B"; }, [&] { log << "redo B"; });
  engine.undo();
  engine.undo();
  // After two undos the redo stack holds B and A, with A on top. Redoing A must leave B there; if
  // redo cleared the history as a new action does, B would be lost and the next redo would only
  // beep.
  engine.redo();
  EXPECT_EQ(engine.redoStack().size(), 1) << "redo keeps the rest of the redo history";
  engine.redo();
  EXPECT_EQ(log, (QStringList{"undo B", "undo A", "redo A", "redo B"}));
  EXPECT_EQ(engine.undoStack().size(), 2);
  engine.redo();
  EXPECT_EQ(services.calls, QStringList{"beep"});
}

TEST_F(EngineFixture, ShowErrorShowsOnlyTheDescription) {
  engine.showError(QString("The server is down."));
  EXPECT_EQ(engine.toastText(), "The server is down.");
  EXPECT_EQ(engine.toastSymbol(), "exclamationmark.triangle");
  EXPECT_EQ(engine.toast()->expires, clock.now().addSecs(3));
}
