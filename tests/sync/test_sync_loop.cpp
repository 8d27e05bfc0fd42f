// The schedule of passes and waits of the sync loop, on a fake clock.

#include "support/fake_clock.h"
#include "sync/sync_loop.h"

#include "protocols/mail_net_error.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quirn {
namespace {

using test::FakeClock;

// One pass of a scripted run.
struct Step {
  enum Outcome { ok, fail, signIn, keyring } outcome = ok;
  double seconds = 0;        // how long the pass takes on the clock
  bool pokeDuring = false;   // the engine pokes while the pass runs
  bool quickDuring = false;  // the IDLE loop reports a change while it runs
  double bodySeconds = 0;    // how long the body download after it takes
  // Requests in order, 'f' a poke for a full pass, 'q' the IDLE loop's quick
  // one: made while the pass runs, and while the loop waits after it.
  std::string asksDuring{};
  std::string asksInWait{};
};

void ask(PokeHandshake &handshake, const std::string &asks) {
  for (char c : asks) c == 'q' ? handshake.pokeQuick() : handshake.poke();
}

struct LoopRun {
  std::vector<std::string> passes;  // "full" or "quick", in order
  std::vector<double> waits;
  QStringList logs;
  std::vector<AccountSyncState::Kind> reports;
};

// Runs the loop over the steps; the loop is stopped when they are used up.
LoopRun runSteps(std::deque<Step> steps, bool quickAllowed = true, bool quickAtStart = false) {
  FakeClock clock;
  PokeHandshake handshake(clock);
  if (quickAtStart) handshake.pokeQuick();
  LoopRun run;
  bool firstFullDone = false;
  double lastBodySeconds = 0;
  std::string asksInWait{};
  clock.onWait = [&](double) {
    ask(handshake, asksInWait);
    asksInWait.clear();
  };
  auto pass = [&](const char *kind) {
    run.passes.push_back(kind);
    if (steps.empty()) {
      handshake.stop();
      return;
    }
    const Step s = steps.front();
    steps.pop_front();
    clock.advance(s.seconds);
    if (s.pokeDuring) handshake.poke();
    if (s.quickDuring) handshake.pokeQuick();
    ask(handshake, s.asksDuring);
    asksInWait = s.asksInWait;
    lastBodySeconds = s.bodySeconds;
    if (steps.empty()) handshake.stop();
    if (s.outcome == Step::fail) throw MailNetError::timeout();
    if (s.outcome == Step::signIn) throw MailNetError::auth("The server refused the password.");
    if (s.outcome == Step::keyring) throw MailNetError::keychainUnavailable();
  };
  SyncLoop::Actions a;
  a.canQuickPass = [&] { return quickAllowed && firstFullDone; };
  a.quickPass = [&] { pass("quick"); };
  a.fullPass = [&] {
    pass("full");
    firstFullDone = true;
  };
  a.afterSuccess = [&] { clock.advance(lastBodySeconds); };
  a.log = [&](const QString &line) { run.logs << line; };
  a.report = [&](const AccountSyncState &s) { run.reports.push_back(s.kind); };
  SyncLoop loop(handshake, "me@example.org", a);
  loop.run();
  run.waits = clock.waits();
  return run;
}

TEST(SyncLoop, BackoffAndScheduleFollowTheOutcomes) {
  using S = Step;
  struct Case {
    const char *name;
    std::deque<Step> steps;
    std::vector<double> waits;
  };
  const std::vector<Case> cases = {
      {"success then next full pass 300 s after it", {S{S::ok}, S{S::ok}}, {300}},
      {"three failures, a success, a failure", {S{S::fail}, S{S::fail}, S{S::fail}, S{S::ok}, S{S::fail}, S{S::ok}},
       {5, 10, 20, 300, 5}},
      {"failures double up to 300",
       {S{S::fail}, S{S::fail}, S{S::fail}, S{S::fail}, S{S::fail}, S{S::fail}, S{S::fail}, S{S::fail}, S{S::ok}},
       {5, 10, 20, 40, 80, 160, 300, 300}},
      {"sign-in failure waits 600 and leaves 300", {S{S::signIn}, S{S::fail}, S{S::ok}}, {600, 300}},
      // Nothing was refused: the keyring watcher pokes once it is back.
      {"a locked keyring backs off like any failure", {S{S::keyring}, S{S::keyring}, S{S::ok}}, {5, 10}},
      {"a long pass does not shorten the next wait", {S{S::ok, 120}, S{S::ok}}, {300}},
      {"the body download after the pass counts", {S{S::ok, 0, false, false, 100}, S{S::ok}}, {200}},
      {"never sooner than 5 s", {S{S::ok, 0, false, false, 400}, S{S::ok}}, {5}},
      {"a poke during a pass skips the next wait", {S{S::ok, 0, true}, S{S::ok}, S{S::ok}}, {300}},
      {"a poke during a failing pass skips the back-off", {S{S::fail, 0, true}, S{S::fail}, S{S::ok}}, {10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runSteps(c.steps).waits, c.waits);
  }
}

TEST(SyncLoop, WaitAfterSuccessNeverShorterThanFiveSeconds) {
  EXPECT_EQ(SyncLoop::waitAfterSuccess(0), 300);
  EXPECT_EQ(SyncLoop::waitAfterSuccess(100), 200);
  EXPECT_EQ(SyncLoop::waitAfterSuccess(299), 5);
  EXPECT_EQ(SyncLoop::waitAfterSuccess(1e9), 5);
}

TEST(SyncLoop, QuickPassesNeedAFinishedFullPass) {
  using S = Step;
  // A change reported while the first full pass fails: the next pass is full.
  {
    LoopRun r = runSteps({S{S::fail, 0, false, true}, S{S::ok}, S{S::ok}});
    EXPECT_EQ(r.passes, (std::vector<std::string>{"full", "full", "full"}));
  }
  // A change reported during the first full pass survives it.
  {
    LoopRun r = runSteps({S{S::ok, 0, false, true}, S{S::ok}, S{S::ok}});
    EXPECT_EQ(r.passes, (std::vector<std::string>{"full", "quick", "full"}));
    // The poke that came with the mark skipped the wait after the first pass;
    // the quick pass does not move the full-pass schedule.
    EXPECT_EQ(r.waits, (std::vector<double>{300}));
  }
  // No inbox known: never a quick pass.
  {
    LoopRun r = runSteps({S{S::ok, 0, false, true}, S{S::ok}}, /*quickAllowed=*/false);
    EXPECT_EQ(r.passes, (std::vector<std::string>{"full", "full"}));
  }
  // A mark left before start is cleared by the first (full) pass.
  {
    LoopRun r = runSteps({S{S::ok}, S{S::ok}}, true, /*quickAtStart=*/true);
    EXPECT_EQ(r.passes, (std::vector<std::string>{"full", "full"}));
  }
}

TEST(SyncLoop, AFullPassAskedForIsNeverNarrowedToTheInbox) {
  using S = Step;
  struct Case {
    const char *name;
    std::string asksDuring, asksInWait;  // around the first full pass
    const char *next;                    // the pass after it
  };
  const std::vector<Case> cases = {
      {"quick alone during the pass", "q", "", "quick"},
      {"full then quick during the pass", "fq", "", "full"},
      {"quick then full during the pass", "qf", "", "full"},
      {"quick alone in the wait", "", "q", "quick"},
      {"full then quick in the wait", "", "fq", "full"},
      {"quick then full in the wait", "", "qf", "full"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LoopRun r = runSteps({S{S::ok, 0, false, false, 0, c.asksDuring, c.asksInWait}, S{S::ok}});
    EXPECT_EQ(r.passes, (std::vector<std::string>{"full", c.next}));
  }
  // Once a full pass has served the full request, a quick one is quick again.
  LoopRun r = runSteps({S{S::ok, 0, false, false, 0, "f"}, S{S::ok, 0, false, false, 0, "q"}, S{S::ok}});
  EXPECT_EQ(r.passes, (std::vector<std::string>{"full", "full", "quick"}));
}

TEST(SyncLoop, ReportsAndLogLines) {
  using S = Step;
  struct Case {
    const char *name;
    std::deque<Step> steps;
    QStringList logs;
  };
  const std::vector<Case> cases = {
      {"a full pass of 25.7 s logs 25 whole seconds", {S{S::ok, 25.7}, S{S::ok}},
       {"sync me@example.org: took 25s"}},
      {"a full pass of 20 s logs nothing", {S{S::ok, 20}, S{S::ok}}, {}},
      {"a quick pass of 6.04 s logs 6.0", {S{S::ok, 0, false, true}, S{S::ok, 6.04}, S{S::ok}},
       {"push me@example.org: inbox took 6.0s"}},
      {"a quick pass of 5 s logs nothing", {S{S::ok, 0, false, true}, S{S::ok, 5}, S{S::ok}}, {}},
      {"a failure is logged with its text", {S{S::signIn}, S{S::ok}},
       {"sync me@example.org: The server refused the password."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runSteps(c.steps).logs, c.logs);
  }
  using K = AccountSyncState::Kind;
  LoopRun r = runSteps({S{S::fail}, S{S::ok}});
  EXPECT_EQ(r.reports, (std::vector<K>{K::syncing, K::error, K::syncing, K::idle}));
}

TEST(SyncLoop, StopDuringAWaitEndsTheLoop) {
  FakeClock clock;
  PokeHandshake handshake(clock);
  int passes = 0;
  clock.onWait = [&](double) { handshake.stop(); };
  SyncLoop::Actions a;
  a.fullPass = [&] { ++passes; };
  SyncLoop loop(handshake, "me@example.org", a);
  loop.run();
  EXPECT_EQ(passes, 1);
}

TEST(SyncLoop, FailuresAfterStopAreNotReported) {
  FakeClock clock;
  PokeHandshake handshake(clock);
  QStringList logs;
  SyncLoop::Actions a;
  a.fullPass = [&] {
    handshake.stop();  // as when stop() aborts a blocked read
    throw MailNetError::closed();
  };
  a.log = [&](const QString &l) { logs << l; };
  SyncLoop loop(handshake, "me@example.org", a);
  loop.run();
  EXPECT_TRUE(logs.isEmpty());
}

} // namespace
} // namespace quirn
