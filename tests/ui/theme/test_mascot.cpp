// The mascot's script on a fake clock with fixed or seeded draws: the mood
// loops, blinks and hops step by step, cancellation, hover and the bob; then
// the view: its eight frames (pictures for a person to look at) and the timer
// that runs only while the mascot is animated, shown and in the active window.
#include "settings/mascot_assets.h"
#include "support/test_env.h"
#include "ui/theme/mascot_image_provider.h"
#include "ui/theme/mascot_script.h"
#include "ui/theme/mascot_ticks.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Frame names read as text in failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace quirn;

namespace {

// Time moves only when a test moves it; due steps run in time order.
class FakeClock : public MascotClock {
 public:
  double now() const override { return now_; }
  void after(double seconds, QObject *context, std::function<void()> step) override {
    // The request is logged before anything runs, so a test can read a wait whose step never comes
    // due. A step is never called from here, not even for a wait of zero; it has to be run by an
    // advance or by runNext.
    waits.push_back(seconds);
    pending_.push_back({now_ + seconds, next_++, context, std::move(step)});
  }
  // Steps run here may queue further steps, and those also run if they fall due by t. The 1e-9
  // absorbs rounding: three waits of 0.055, 0.1 and 0.055 added one by one to 100 need not equal
  // 100.21 exactly.
  void advanceTo(double t) {
    while (runNextBy(t + 1e-9)) {
    }
    // With no step at t itself, time still ends there. The max keeps the clock from going back
    // when t is already past.
    now_ = std::max(now_, t);
  }
  void advance(double seconds) { advanceTo(now_ + seconds); }
  // Runs the earliest pending step, moving time to it.
  bool runNext() { return runNextBy(1e300); }
  // A step whose context has been destroyed still counts until time reaches it, because entries
  // leave the list only in runNextBy.
  std::size_t pendingCount() const { return pending_.size(); }

  // Every wait asked for, in order of the request. Nothing is removed when a step runs, so tests
  // can check the lengths afterwards, a blink's short waits included.
  std::vector<double> waits;

 private:
  struct Pending {
    double when;
    // Breaks ties between steps due at the same moment: the one asked for first runs first.
    long order;
    // Turns null when the object is destroyed, and the step is then dropped instead of being
    // called on a dead object.
    QPointer<QObject> context;
    std::function<void()> step;
  };
  // Scans for the earliest step due by the limit and runs just that one. It returns true even if
  // the step was dropped for a dead context, so true means that an entry was used up, and false
  // that none was due.
  bool runNextBy(double limit) {
    auto first = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (it->when <= limit && (first == pending_.end() || std::tie(it->when, it->order) < std::tie(first->when, first->order)))
        first = it;
    if (first == pending_.end()) return false;
    // The entry is moved out and erased before its step is called. The step may call after(),
    // whose push_back can reallocate the vector and would leave an iterator or reference into it
    // dangling.
    Pending p = std::move(*first);
    pending_.erase(first);
    now_ = std::max(now_, p.when);
    if (p.context) p.step();
    return true;
  }
  double now_ = 100;  // not zero, so a time taken as an offset shows
  long next_ = 0;
  std::vector<Pending> pending_;
};

// Hands out the queued draws; an empty queue gives a range's top (reals: the
// longest wait) or its bottom (integers).
class ScriptedRandom : public MascotRandom {
 public:
  // The queued values are handed out as they are, without a check against the range asked for, so
  // a test must queue values in the order and range in which the script draws them. Reals and
  // integers have separate queues.
  ScriptedRandom(std::deque<double> reals, std::deque<int> integers)
      : reals_(std::move(reals)), integers_(std::move(integers)) {}
  double real(double low, double high) override {
    ++draws;
    if (reals_.empty()) return high;
    const double v = reals_.front();
    reals_.pop_front();
    return v;
  }
  int integer(int low, int high) override {
    ++draws;
    if (integers_.empty()) return low;
    const int v = integers_.front();
    integers_.pop_front();
    return v;
  }
  // Counts both kinds of draw, queued or not. Tests compare it before and after a stretch of time
  // to see whether a loop went on to another cycle.
  int draws = 0;

 private:
  std::deque<double> reals_;
  std::deque<int> integers_;
};

// The time is the clock's own in Rig::writes, but relative to a chosen moment in the lists from
// since() and in the expected tables.
struct FrameWrite {
  double at;
  QString frame;
};

// A script on the fake clock that records every frame it shows.
struct Rig {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Not owned: it points into the generator that the script received. It stays null when the Rig
  // is built from a ready generator, so the seeded tests must not read draws through it.
  ScriptedRandom *random = nullptr;
  std::unique_ptr<MascotScript> script;
  std::vector<FrameWrite> writes;

  Rig(std::deque<double> reals = {}, std::deque<int> integers = {}) {
    auto r = std::make_unique<ScriptedRandom>(std::move(reals), std::move(integers));
    random = r.get();
    init(std::move(r));
  }
  explicit Rig(std::unique_ptr<MascotRandom> r) { init(std::move(r)); }
  void init(std::unique_ptr<MascotRandom> r) {
    script = std::make_unique<MascotScript>(clock, std::move(r));
    // The lambda keeps the address of this Rig, so a Rig has to stay where it was built.
    // Connecting before the mood is set means that the first frame of a loop is recorded too.
    QObject::connect(script.get(), &MascotScript::frameChanged, script.get(),
                     [this] { writes.push_back({clock->now(), script->frame()}); });
  }
  // The mood goes in before running is switched on, so the loop that begins is already the wanted
  // mood's and no other loop starts first.
  void start(const QString &mood) {
    script->setMood(mood);
    script->setRunning(true);
  }
  // Frames shown from `from` on, with times relative to it.
  std::vector<FrameWrite> since(double from) const {
    // The same small tolerance as in the clock keeps a write made exactly at the starting moment
    // from being lost to rounding.
    std::vector<FrameWrite> out;
    for (const FrameWrite &w : writes)
      if (w.at >= from - 1e-9) out.push_back({w.at - from, w.frame});
    return out;
  }
};

void expectWrites(const std::vector<FrameWrite> &got, const std::vector<FrameWrite> &want) {
  // A fatal failure leaves only this helper, and the calling test goes on. The check keeps the
  // loop below from reading past the end of the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].frame, want[i].frame);
    EXPECT_NEAR(got[i].at, want[i].at, 1e-6);
  }
}

using Kind = MascotCurve::Kind;

TEST(MascotScript, HappyHopsBeforeItsFirstWait) {
  for (const bool byMoodChange : {false, true}) {
    SCOPED_TRACE(byMoodChange ? "idle, then happy" : "happy on appearing");
    Rig rig;
    if (byMoodChange) {
      rig.start("idle");
      // Idle has drawn its first wait by now but has not acted, so the switch to happy happens
      // while an idle step is still pending.
      rig.clock->advance(0.5);
    }
    const int drawsBefore = rig.random->draws;
    const double t0 = rig.clock->now();
    rig.start("happy");
    // Read without moving the clock: the crouch has to begin inside the call that starts the mood.
    EXPECT_EQ(rig.script->squashMotion().target(), 1);
    EXPECT_EQ(rig.script->squashMotion().curve(), MascotCurve::easeOut(0.09));
    EXPECT_TRUE(rig.script->moving());
    EXPECT_EQ(rig.random->draws, drawsBefore) << "no wait drawn before the hop";
    // The steps of a hop end at 0.09 + 0.20 + 0.16 + 0.09 = 0.54 s. At 0.5 s the loop may not have
    // drawn yet, and at 0.55 s it must have drawn once.
    rig.clock->advanceTo(t0 + 0.5);
    EXPECT_EQ(rig.random->draws, drawsBefore) << "the hop is still under way";
    rig.clock->advanceTo(t0 + 0.55);
    EXPECT_EQ(rig.random->draws, drawsBefore + 1) << "the first cycle's wait follows the hop";
    // The queue of reals is empty, so the draw returns the top of its range, which makes 2.6 s the
    // longest wait of the happy loop.
    EXPECT_NEAR(rig.clock->waits.back(), 2.6, 1e-9);
  }
}

TEST(MascotScript, HopStepByStep) {
  Rig rig;
  bool done = false;
  const double t0 = rig.clock->now();
  // The hop is called directly on a script that is not running, so no mood loop adds steps or
  // frames of its own.
  rig.script->performHop([&] { done = true; });
  struct Step {
    const char *name;
    double at;
    double squash;
    MascotCurve squashCurve;
    double hop;
    MascotCurve hopCurve;
  };
  // Before the spring upwards the hop motion has had no move, so it still carries a default curve.
  const MascotCurve none;
  // Each row gives what both motions aim at once that step has run. A step that touches only the
  // squash leaves the hop's target and curve as they were, which is why easeIn(0.16) stands in the
  // last three rows.
  const Step steps[] = {
      {"crouch", 0.0, 1, MascotCurve::easeOut(0.09), 0, none},
      {"spring up stretched", 0.09, -0.4, MascotCurve::spring(0.22, 0.55), 1, MascotCurve::spring(0.22, 0.55)},
      {"fall back", 0.29, 0, MascotCurve::easeIn(0.16), 0, MascotCurve::easeIn(0.16)},
      {"squash on landing", 0.45, 0.6, MascotCurve::spring(0.25, 0.4), 0, MascotCurve::easeIn(0.16)},
      {"settle", 0.54, 0, MascotCurve::spring(0.35, 0.5), 0, MascotCurve::easeIn(0.16)},
  };
  double highest = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    // Through the step before, tick by tick as the view does.
    while (rig.clock->now() + 0.01 < t0 + s.at) {
      rig.clock->advance(0.01);
      rig.script->tick();
      highest = std::max(highest, rig.script->hop());
    }
    // The ticks above stop just short of the step, so this lands on its exact time however the
    // hundredths added up.
    rig.clock->advanceTo(t0 + s.at);
    rig.script->tick();
    EXPECT_EQ(rig.script->squashMotion().target(), s.squash);
    EXPECT_EQ(rig.script->squashMotion().curve(), s.squashCurve);
    EXPECT_EQ(rig.script->hopMotion().target(), s.hop);
    EXPECT_EQ(rig.script->hopMotion().curve(), s.hopCurve);
    // The callback comes with the start of the settling, not with its end: the squash is still
    // springing back to 0 while the caller already carries on.
    EXPECT_EQ(done, std::string(s.name) == "settle");
  }
  EXPECT_GT(highest, 0.9) << "the spring carries the figure to the top";
  rig.clock->advanceTo(t0 + 0.45);
  rig.script->tick();
  EXPECT_EQ(rig.script->hop(), 0) << "down by the landing";
  EXPECT_TRUE(rig.script->moving());
  // Long enough for the settling spring to die away. The values are then compared with 0 exactly,
  // so a motion has to finish on its target and not merely close to it.
  rig.clock->advance(3);
  rig.script->tick();
  EXPECT_FALSE(rig.script->moving());
  EXPECT_EQ(rig.script->squash(), 0);
  EXPECT_EQ(rig.script->hop(), 0);
}

TEST(MascotScript, IdleActsOnEachDraw) {
  // The waits between the frames are 0.055, 0.1 and 0.055 s, so a whole blink takes 0.21 s.
  const std::vector<FrameWrite> blink{{0, "half"}, {0.055, "closed"}, {0.155, "half"}, {0.21, "center"}};
  struct Case {
    const char *name;
    // The first real is the wait before the action. A look draws a second one, the time it is
    // held: with 0.8 the eyes go right at 0 and ahead again at 0.8.
    std::deque<double> reals;
    // The first integer is the r in the case's name. For a look the second picks the side (0 left,
    // 1 right, 2 up) and the third how it ends: 0 blinks and keeps the look, 1 returns to the
    // centre.
    std::deque<int> integers;
    std::vector<FrameWrite> frames;
    // Told apart by the squash target at the very moment of the action, since the hop's crouch
    // sets it to 1 at once.
    bool hops;
  };
  const Case cases[] = {
      {"r 0: blink", {2.0}, {0}, blink, false},
      {"r 1: blink", {2.0}, {1}, blink, false},
      {"r 2: blink", {2.0}, {2}, blink, false},
      {"r 3: blink", {2.0}, {3}, blink, false},
      {"r 4: look left, blink back to the look",
       {2.0, 1.0},
       {4, 0, 0},
       {{0, "left"}, {1.0, "half"}, {1.055, "closed"}, {1.155, "half"}, {1.21, "left"}},
       false},
      {"r 5: look right, then ahead", {2.0, 0.8}, {5, 1, 1}, {{0, "right"}, {0.8, "center"}}, false},
      {"r 6: look up, blink back to the look",
       {2.0, 1.6},
       {6, 2, 0},
       {{0, "up"}, {1.6, "half"}, {1.655, "closed"}, {1.755, "half"}, {1.81, "up"}},
       false},
      {"r 7: double blink",
       {2.0},
       {7},
       {{0, "half"}, {0.055, "closed"}, {0.155, "half"}, {0.21, "center"},
        {0.35, "half"}, {0.405, "closed"}, {0.505, "half"}, {0.56, "center"}},
       false},
      {"r 8: happy hop", {2.0}, {8}, {{0, "happy"}, {1.04, "center"}}, true},
      {"r 9: happy hop", {2.0}, {9}, {{0, "happy"}, {1.04, "center"}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.reals, c.integers);
    const double t0 = rig.clock->now();
    rig.start("idle");
    rig.clock->advanceTo(t0 + 1.99);
    // Idle starts on the frame that the script already shows, so starting the loop must not report
    // a frame either.
    EXPECT_TRUE(rig.writes.empty()) << "nothing before the wait ends";
    rig.clock->advanceTo(t0 + 2.0);
    EXPECT_EQ(rig.script->squashMotion().target(), c.hops ? 1 : 0);
    // The next cycle waits the longest, 3.4 s, after the action.
    rig.clock->advanceTo(t0 + 2.0 + 3.0);
    // The window of 3.0 s holds the longest action, 1.81 s, and ends before another can begin,
    // since 3.4 s must pass first. Both an extra frame and a missing one fail on the count.
    expectWrites(rig.since(t0 + 2.0), c.frames);
  }
}

TEST(MascotScript, ThinkingLooksUpHalfTheTime) {
  // A fixed seed gives the same draws in every run, so the limits below either hold each time or
  // fail each time.
  Rig rig(std::make_unique<SeededMascotRandom>(20270101));
  rig.start("thinking");
  // The first frame shows as soon as the loop starts, before any wait has passed.
  EXPECT_EQ(rig.script->frame(), "up");
  std::map<QString, int> counts;
  const int n = 10000;
  for (int i = 0; i < n; ++i) {
    // Jumps from step to step, so ten thousand cycles take no real waiting. The frame is counted
    // after every step, even when the draw picked the one already shown.
    ASSERT_TRUE(rig.clock->runNext());
    ++counts[rig.script->frame()];
  }
  // Exactly three names also rules out blinks: a half or closed frame would add a fourth.
  EXPECT_EQ(counts.size(), 3u);
  // For 10000 independent draws at one half the standard deviation is 0.005, so the margin of
  // 0.025 is five of them: wide enough for chance, narrow enough to notice other odds.
  EXPECT_NEAR(counts["up"] / double(n), 0.5, 0.025);
  EXPECT_NEAR(counts["left"] / double(n), 0.25, 0.025);
  EXPECT_NEAR(counts["right"] / double(n), 0.25, 0.025);
  double sum = 0;
  for (double w : rig.clock->waits) {
    EXPECT_GE(w, 0.7);
    EXPECT_LE(w, 1.3);
    sum += w;
  }
  EXPECT_NEAR(sum / double(rig.clock->waits.size()), 1.0, 0.01);
}

TEST(MascotScript, TalkingToggles) {
  struct Case {
    const char *name;
    std::deque<int> integers;  // per cycle: the wait's k, then the blink draw
    std::vector<FrameWrite> frames;
    std::vector<double> waits;
  };
  // The wait is 110 + k milliseconds: k = 0 gives 0.110 s, k = 110 gives 0.220 s and k = 55 gives
  // 0.165 s. After the wait a draw of 0 means a blink, while 5, 17 and 1 mean none. The blink
  // begins at 0.110 and ends on the open mouth at 0.320; the next cycle then closes the mouth at
  // that same moment, hence two writes with one time.
  const Case cases[] = {
      {"no blink",
       {0, 5, 110, 17, 55, 1},
       {{0, "talk"}, {0.110, "center"}, {0.330, "talk"}},
       {0.110, 0.220, 0.165}},
      {"a blink keeps the open mouth",
       {0, 0},
       {{0, "talk"}, {0.110, "half"}, {0.165, "closed"}, {0.265, "half"}, {0.320, "talk"}, {0.320, "center"}},
       {0.110, 0.055, 0.1, 0.055, 0.110}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig({}, c.integers);
    const double t0 = rig.clock->now();
    rig.start("talking");
    rig.clock->advanceTo(t0 + 0.4);
    std::vector<FrameWrite> frames = rig.since(t0);
    // Drops writes beyond the ones listed. If there are too few, the list stays short and the size
    // check in expectWrites reports it.
    frames.resize(std::min(frames.size(), c.frames.size()));
    expectWrites(frames, c.frames);
    ASSERT_GE(rig.clock->waits.size(), c.waits.size());
    for (std::size_t i = 0; i < c.waits.size(); ++i) EXPECT_NEAR(rig.clock->waits[i], c.waits[i], 1e-9) << i;
  }
  // With seeded draws every wait is a whole number of milliseconds from 110 to 220.
  Rig seeded(std::make_unique<SeededMascotRandom>(7));
  seeded.start("talking");
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(seeded.clock->runNext());
  for (double w : seeded.clock->waits) {
    // Exact comparison works because the clock stores each wait as it was given. Both lengths lie
    // below 0.110, so skipping them cannot hide a valid talking wait; one that was wrongly 0.1 s
    // long would pass unseen.
    if (w == 0.055 || w == 0.1) continue;  // a blink's
    EXPECT_GE(w, 0.110 - 1e-12);
    EXPECT_LE(w, 0.220 + 1e-12);
    EXPECT_NEAR(w * 1000, std::round(w * 1000), 1e-9);
  }
}

TEST(MascotScript, BlinkEndsOnRestOrOnTheLook) {
  struct Case {
    const char *from;
    const char *mood;
    const char *endsOn;
  };
  // A blink that starts with the eyes already closed or half closed cannot return to that frame,
  // or the figure would stay that way. It ends on the mood's resting frame instead: center for
  // idle, up for thinking. From any other frame listed here it goes back to where it began.
  const Case cases[] = {
      {"closed", "idle", "center"}, {"half", "thinking", "up"}, {"closed", "talking", "center"},
      {"left", "idle", "left"},     {"up", "thinking", "up"},   {"talk", "talking", "talk"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + " while " + c.mood);
    Rig rig;
    rig.script->setMood(c.mood);  // not running: no loop writes
    rig.script->setFrame(c.from);
    bool done = false;
    rig.script->blink([&] { done = true; });
    rig.clock->advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(rig.script->frame(), c.endsOn);
    EXPECT_EQ(rig.writes.size(), 5u) << "half, closed, half and the last";
  }
}

TEST(MascotScript, NotAnimatedStandsStill) {
  for (const char *mood : {"idle", "happy", "thinking", "talking", "sleepy"}) {
    SCOPED_TRACE(mood);
    Rig rig;
    // Switched off before the mood starts, so that no loop or hop gets a chance to begin.
    rig.script->setAnimated(false);
    rig.start(mood);
    EXPECT_EQ(rig.script->frame(), MascotScript::restingFrame(moodNamed(mood)));
    EXPECT_EQ(rig.clock->pendingCount(), 0u) << "no loop";
    EXPECT_EQ(rig.script->squashMotion().target(), 0) << "happy does not hop either";
    // The steps add up, giving looks at 0.3, 1.0, 2.9 and 7.1 s. A swaying figure could pass
    // through zero at one of them, but hardly at all four.
    for (double t : {0.3, 0.7, 1.9, 4.2}) {
      rig.clock->advance(t);
      rig.script->tick();
      EXPECT_EQ(rig.script->tilt(), 0.0);
    }
    rig.script->hoverChanged(true);
    EXPECT_FALSE(rig.script->hovering());
    EXPECT_FALSE(rig.script->moving());
    EXPECT_EQ(rig.clock->pendingCount(), 0u) << "no hover hop";
    // The loop follows the mood alone.
    rig.script->setAnimated(true);
    // Switching the animation back on does not start a loop by itself.
    EXPECT_EQ(rig.clock->pendingCount(), 0u);
    // The tilt is the one taken at the last tick, so a tick is needed before the sway can be seen.
    rig.script->tick();
    EXPECT_NE(rig.script->tilt(), 0.0) << "animated, the figure sways";
  }
}

TEST(MascotScript, HoverSpeedsUpOnlySomeMoods) {
  struct Case {
    const char *mood;
    double still, hovered;
  };
  const Case cases[] = {
      {"idle", 1.0, 1.6},   {"thinking", 1.0, 1.6}, {"talking", 1.0, 1.6},
      {"happy", 1.6, 1.6},  {"sleepy", 0.55, 0.55},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mood);
    Rig rig;
    rig.script->setMood(c.mood);
    // The script is never set running here, so the mood only sets the speed and the hover hop is
    // the only motion besides the bob.
    EXPECT_EQ(rig.script->speed(), c.still);
    rig.script->hoverChanged(true);
    EXPECT_TRUE(rig.script->hovering());
    EXPECT_EQ(rig.script->speed(), c.hovered);
    EXPECT_EQ(rig.script->squashMotion().target(), 1) << "entering hops";
    rig.clock->advance(3.0);  // the hop has settled
    rig.script->tick();
    // The squash is back at 0, so only the bob is left in the width. Hovering began at time 0, so
    // all 3 s run at the hovered speed: for idle the phase is 2.2 * 3.0 * 1.6 = 10.56. No pixel
    // size is set, so the tick before this took the pose however small the move.
    EXPECT_NEAR(rig.script->xScale(), 1 - 0.012 * std::sin(2.2 * 3.0 * c.hovered), 1e-9) << "the bob runs at that speed";
    rig.script->hoverChanged(false);
    EXPECT_FALSE(rig.script->hovering());
    EXPECT_EQ(rig.script->speed(), c.still);
  }
  Rig inert;
  // A figure that is not interactive ignores the pointer altogether: neither the hovering state
  // nor a hop step may appear.
  inert.script->setInteractive(false);
  inert.script->hoverChanged(true);
  EXPECT_FALSE(inert.script->hovering());
  EXPECT_EQ(inert.clock->pendingCount(), 0u);
}

// How far, in pixels of a figure `size` wide, the farthest corner of its
// square moves between two poses (scaled, then turned about the bottom
// centre, then lifted by the hop).
struct Pose {
  double xScale, yScale, tilt, hop;
};

// Checking the corners is enough. The shift of a point between two such poses changes linearly
// across the square, so its length is greatest at a corner.
double farthestMove(const Pose &a, const Pose &b, double size) {
  double most = 0;
  for (const QPointF corner : {QPointF(-0.5, -1), QPointF(0.5, -1), QPointF(-0.5, 0), QPointF(0.5, 0)}) {
    const auto place = [&](const Pose &p) {
      // QTransform applies the calls to a point in reverse order: the scale first, then the turn
      // in degrees, then the lift. The origin is the bottom centre and y grows downwards, so the
      // lift is negative; a full hop of 1 raises a 120 px figure by 14.4 px.
      QTransform t;
      t.translate(0, -0.12 * p.hop);
      t.rotate(p.tilt);
      t.scale(p.xScale, p.yScale);
      return t.map(corner) * size;
    };
    const QPointF d = place(a) - place(b);
    most = std::max(most, std::hypot(d.x(), d.y()));
  }
  return most;
}

// This is the pose last taken by a tick, not where the motions stand at the present moment.
Pose poseOf(const MascotScript &s) { return {s.xScale(), s.yScale(), s.tilt(), s.hop()}; }

TEST(MascotScript, TicksDrawOnlyMovesOfHalfAPixel) {
  struct Case {
    const char *name;
    const char *mood;
    double pixels;  // 0: every tick draws
    bool hovered;   // a hover hop first
  };
  const Case cases[] = {
      {"idle, 120 px", "idle", 120, false},
      {"idle hovered, 140 px", "idle", 140, true},
      {"sleepy, 90 px", "sleepy", 90, false},
      {"thinking hovered, 30 px", "thinking", 30, true},
      {"talking at scale 1.25, 64 px", "talking", 80, false},
      {"no size given", "idle", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const double start = rig.clock->now();
    rig.script->setMood(c.mood);
    rig.script->setPixelSize(c.pixels);
    // Has to come before the speed is read below, because hovering raises it for idle and
    // thinking, and the expected pose uses one speed for the whole run.
    if (c.hovered) rig.script->hoverChanged(true);
    int poses = 0;
    QObject::connect(rig.script.get(), &MascotScript::poseChanged, rig.script.get(), [&] { ++poses; });
    const double amplitude = MascotScript::tiltAmplitude(moodNamed(c.mood));
    const double speed = rig.script->speed();
    // Only for measuring: the script itself is still given 0 and so has no size to judge a move
    // by.
    const double size = c.pixels > 0 ? c.pixels : 120;
    double lowest = 0, highest = 0, shortest = 1e9, hopHighest = 0;
    int ticks = 0, landings = 0;
    // 720 ticks at 24 a second make 30 s. The slowest sway, sleepy at speed 0.55, takes 2π / (0.9
    // * 0.55), about 12.7 s, so every case swings fully to both sides.
    for (; ticks < 24 * 30; ++ticks) {
      SCOPED_TRACE(ticks);
      rig.clock->advance(1.0 / 24);
      const double now = rig.clock->now();
      const Pose before = poseOf(*rig.script);
      const bool wasMoving = rig.script->moving();
      const int drawn = poses;
      // Asked before the tick and compared after it: the forecast must match what the tick then
      // does, and asking must not take a pose itself.
      const bool predicted = rig.script->tickDraws(true);
      rig.script->tick(true);
      ASSERT_EQ(predicted, poses > drawn) << "tickDraws foretold the tick wrongly";
      const Pose after = poseOf(*rig.script);
      const double t = now - start, squash = rig.script->squashMotion().value(now);
      // Where the figure would be without any skipped ticks, worked out from the time alone. A
      // squash of 1 makes it 1.06 wide and 0.92 high, apart from the bob; the stretch of -0.4
      // makes it 0.976 wide and 1.032 high.
      const Pose exact{1 - 0.012 * std::sin(2.2 * t * speed) + 0.06 * squash,
                       1 + 0.024 * std::sin(2.2 * t * speed) - 0.08 * squash, amplitude * std::sin(0.9 * t * speed),
                       rig.script->hopMotion().value(now)};
      // Moves that were held back must not add up. The distance is taken from the exact pose on
      // every tick, including the ones that drew nothing.
      ASSERT_LT(farthestMove(after, exact, size), MascotScript::kLeastShift + 1e-9)
          << "drawn more than half a pixel away from where the figure is";
      // The tick on which a hop ends takes the resting pose even for a tiny move, so it is left
      // out of the shortest move below.
      const bool landing = wasMoving && !rig.script->moving();
      landings += landing;
      if (poses > drawn && !landing) shortest = std::min(shortest, farthestMove(before, after, size));
      lowest = std::min(lowest, after.tilt);
      highest = std::max(highest, after.tilt);
      hopHighest = std::max(hopHighest, after.hop);
    }
    if (c.pixels > 0) {
      EXPECT_GE(shortest, MascotScript::kLeastShift) << "a tick drew a move of less than half a pixel";
    } else {
      // No size means no way to tell a small move from a large one, so none is held back.
      EXPECT_EQ(poses, ticks) << "without a size every tick draws";
    }
    // The drawn tilt can stop a little short of the full swing, because the last small moves
    // towards the peak may be skipped.
    EXPECT_GT(highest, 0.95 * amplitude) << "it still sways";
    EXPECT_LT(lowest, -0.95 * amplitude);
    if (c.hovered) {
      EXPECT_EQ(landings, 1);
      EXPECT_GT(hopHighest, 0.5) << "the hop still shows";
    }
    EXPECT_EQ(rig.script->hop(), 0.0) << "drawn at rest once landed";
    EXPECT_EQ(rig.script->squash(), 0.0);
    // A tick that draws a new face anyway takes the pose, however small the move.
    rig.clock->advance(0.002);
    const int drawn = poses;
    rig.script->tick(true);
    if (c.pixels > 0) {
      EXPECT_EQ(poses, drawn);
    }
    rig.script->tick(true, true);
    // With a size only the second tick counts, the one told of a new face. Without one both ticks
    // draw, which makes two.
    EXPECT_EQ(poses, drawn + (c.pixels > 0 ? 1 : 2));
  }
}

TEST(MascotScript, HeldFaceWaitsForTheTick) {
  Rig rig;
  int faces = 0;
  QObject::connect(rig.script.get(), &MascotScript::faceChanged, rig.script.get(), [&] { ++faces; });
  rig.script->setFrame("left");
  EXPECT_EQ(rig.script->face(), "left") << "not ticking, the face follows at once";
  rig.script->holdFace(true);
  // The frame changes at once, but the face, which is what gets drawn, stays behind while it is
  // held.
  rig.script->setFrame("half");
  rig.script->setFrame("closed");
  EXPECT_EQ(rig.script->face(), "left") << "held until the tick";
  rig.script->showFrame();
  EXPECT_EQ(rig.script->face(), "closed");
  // One change for left and one for closed. Half was replaced before a tick could show it, so it
  // never became a face.
  EXPECT_EQ(faces, 2) << "the frames between ticks drew nothing";
  rig.script->setFrame("up");
  // Without this catch-up the last frame set would never show, as no further tick comes to release
  // it.
  rig.script->holdFace(false);
  EXPECT_EQ(rig.script->face(), "up") << "the ticks stopped: the waiting frame shows";
}

TEST(MascotScript, CancelledLoopWritesNothing) {
  struct Case {
    const char *name;
    const char *from;
    // Seconds after the start. At 3.2 s sleepy has finished its 3 s wait and is partway through
    // its next action; at 0.05 s talking is still within its shortest wait of 0.110 s.
    double cancelAt;
    std::function<void(MascotScript &)> cancel;
    const char *frameAfter;
  };
  const Case cases[] = {
      {"sleepy to idle during the long wait", "sleepy", 1.0, [](MascotScript &s) { s.setMood("idle"); }, "center"},
      {"sleepy to idle while half closed", "sleepy", 3.2, [](MascotScript &s) { s.setMood("idle"); }, "center"},
      {"idle leaves the screen during its wait", "idle", 1.0, [](MascotScript &s) { s.setRunning(false); }, "center"},
      {"talking to sleepy mid-word", "talking", 0.05, [](MascotScript &s) { s.setMood("sleepy"); }, "closed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Sleepy waits 3 s; the later mood's first wait is its longest.
    Rig rig({3.0}, {});
    const double t0 = rig.clock->now();
    rig.start(c.from);
    rig.clock->advanceTo(t0 + c.cancelAt);
    const int draws = rig.random->draws;
    c.cancel(*rig.script);
    // Counted again after the change, because a new mood may draw its own first wait inside that
    // call. Only draws made later than this could come from the old loop.
    const int drawsAfterChange = rig.random->draws;
    const std::size_t shown = rig.writes.size();
    // The 1.5 s stay below the new mood's first wait, 3.4 s for idle and 3 s for sleepy, so no
    // frame or draw of the new loop can be mistaken for one of the old.
    rig.clock->advanceTo(t0 + c.cancelAt + 1.5);
    EXPECT_EQ(rig.script->frame(), c.frameAfter);
    for (std::size_t i = shown; i < rig.writes.size(); ++i)
      EXPECT_EQ(rig.writes[i].frame, c.frameAfter) << "written at " << rig.writes[i].at - t0;
    EXPECT_EQ(rig.random->draws, drawsAfterChange) << "the old loop draws nothing more";
    EXPECT_LE(draws, drawsAfterChange);
  }
}

TEST(MascotScript, CancelledHopComesDown) {
  Rig rig;
  const double t0 = rig.clock->now();
  rig.start("happy");
  // Between the spring up at 0.09 and the fall at 0.29, so both motions are away from rest and the
  // remaining steps are still pending.
  rig.clock->advanceTo(t0 + 0.2);  // in the air
  rig.script->setMood("idle");
  // Dropping the pending steps is not enough: the fall and the landing are among them, so the
  // change of mood itself must send both motions back to 0.
  EXPECT_EQ(rig.script->hopMotion().target(), 0);
  EXPECT_EQ(rig.script->squashMotion().target(), 0);
  rig.clock->advanceTo(t0 + 1.5);  // before idle's first action
  rig.script->tick();
  EXPECT_EQ(rig.script->hop(), 0);
  EXPECT_EQ(rig.script->squash(), 0);
  EXPECT_FALSE(rig.script->moving());

  // A hover hop in flight keeps its own course.
  Rig hovered;
  const double h0 = hovered.clock->now();
  hovered.start("happy");
  // The hover hop takes over from the mood's own, so the change of mood below has to cancel the
  // loop without bringing this hop down.
  hovered.script->hoverChanged(true);
  hovered.clock->advanceTo(h0 + 0.2);
  hovered.script->setMood("idle");
  EXPECT_EQ(hovered.script->hopMotion().target(), 1) << "still rising with the hover hop";
}

TEST(MascotAssets, EightDistinctFramesServedAtTheirSize) {
  const QStringList &names = MascotScript::frameNames();
  ASSERT_EQ(names, (QStringList{"center", "happy", "left", "right", "up", "closed", "half", "talk"}));
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    const QImage a = mascotAsset("Quirn-" + names[i]);
    ASSERT_FALSE(a.isNull());
    // Compares the pixels of each pair once, 28 comparisons for the eight pictures, so one picture
    // filed under two names is caught.
    for (int j = 0; j < i; ++j) EXPECT_NE(a, mascotAsset("Quirn-" + names[j])) << names[j].toStdString();
  }
  MascotImageProvider provider;
  QSize size;
  const QImage small = provider.requestImage("left", &size, QSize(60, 60));
  EXPECT_EQ(size, small.size());
  EXPECT_GE(std::max(small.width(), small.height()), 59);  // rounding of the fit
  EXPECT_LE(std::max(small.width(), small.height()), 60);
  // A request larger than the picture returns it at its own size, so nothing is ever scaled up.
  EXPECT_EQ(provider.requestImage("left", &size, QSize(4000, 4000)).size(), mascotAsset("Quirn-left").size());
  // A name that is not one of the frames gives a null image.
  EXPECT_TRUE(provider.requestImage("../center", &size, QSize(60, 60)).isNull());
}

// Every mascot on screen shows the same pictures: a frame asked for again at
// a size is the one already scaled, not a new copy, and never another
// frame's or another size's.
TEST(MascotAssets, AFrameAtASizeIsScaledOnceAndShared) {
  MascotImageProvider provider;
  struct Ask {
    const char *name;
    QSize size;
  };
  for (const Ask &ask : {Ask{"center", {30, 30}}, Ask{"talk", {30, 30}}, Ask{"center", {60, 60}},
                         Ask{"half", {92, 92}}, Ask{"left", {61, 33}}}) {
    SCOPED_TRACE(std::string(ask.name) + " " + std::to_string(ask.size.width()) + "x" +
                 std::to_string(ask.size.height()));
    QSize size;
    const QImage first = provider.requestImage(ask.name, &size, ask.size);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(size, first.size());
    EXPECT_TRUE(first.width() <= ask.size.width() && first.height() <= ask.size.height());
    // The expected picture is scaled straight from the asset to the size received, so a cached
    // copy that was itself scaled from another copy would show as a difference.
    EXPECT_EQ(first, mascotAsset(QString("Quirn-") + ask.name)
                         .scaled(first.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Asked through a new provider, so the scaled pictures have to be shared between providers.
    // Equal addresses mean shared pixels: constBits() does not detach the image, and first is
    // still alive, so its memory cannot have been reused for a new copy.
    const QImage again = MascotImageProvider().requestImage(ask.name, &size, ask.size);
    EXPECT_EQ(again.constBits(), first.constBits()) << "scaled again";
  }
  QSize size;
  EXPECT_NE(provider.requestImage("center", &size, {30, 30}), provider.requestImage("talk", &size, {30, 30}));
  EXPECT_NE(provider.requestImage("center", &size, {30, 30}).size(),
            provider.requestImage("center", &size, {60, 60}).size());
}

// ---- the view ----

bool waitFor(const std::function<bool()> &done) {
  // Gives up after at least 60 s, but returns as soon as the condition holds. qWait keeps the
  // event loop going, so timers, window events and drawing carry on meanwhile.
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

class Stage {
 public:
  explicit Stage(const QString &mood, bool animated = true, const QString &file = QStringLiteral("MascotStage.qml")) {
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    // The initial properties and the image provider must both be in place before setSource, since
    // loading the scene creates the items that read the one and request pictures from the other.
    view_.setInitialProperties({{"mood", mood}, {"animated", animated}});
    MascotImageProvider::registerWith(view_.engine());
    view_.setSource(QUrl::fromLocalFile(test::sourceDir() + "/tests/ui/theme/" + file));
    // A constructor cannot use the fatal ASSERT macros, so load errors are recorded and the test
    // continues; the tests check for themselves that the items exist.
    for (const QQmlError &e : view_.errors()) ADD_FAILURE() << e.toString().toStdString();
    view_.show();
    // Only a request, answered later by the window system. Tests that depend on the active window
    // wait for it themselves.
    view_.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  ~Stage() {
    // The scene graph drops the frames' textures when the window draws once
    // more without them.
    delete view_.rootObject();
    view_.releaseResources();
    view_.update();
    QCoreApplication::processEvents();
    // processEvents() does not by itself carry out every deleteLater(), so the deferred deletions
    // are sent here, before the view goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QQuickView &view() { return view_; }
  QQuickItem *mascot() { return view_.rootObject()->findChild<QQuickItem *>("mascot"); }
  MascotScript *script() { return mascot()->findChild<MascotScript *>("mascotScript"); }
  // Also false when no timer is found, so a renamed timer fails the checks that expect ticking but
  // passes those that expect none.
  bool ticking() {
    QObject *timer = mascot()->findChild<QObject *>("mascotTicks");
    return timer && timer->property("running").toBool();
  }

 private:
  QQuickView view_;
};

TEST(QuirnMascotView, EightFramesOneAtATime) {
  Stage stage("idle", false);  // a still figure, and no loop that changes the frame
  ASSERT_TRUE(stage.script());
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  std::vector<QImage> shots;
  for (const QString &frame : MascotScript::frameNames()) {
    SCOPED_TRACE(frame.toStdString());
    stage.script()->setFrame(frame);
    EXPECT_EQ(stage.mascot()->property("frame").toString(), frame);
    // The property changes at once, but the window needs a moment to draw the new picture before
    // it is grabbed.
    QTest::qWait(50);
    const QImage shot = stage.view().grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + "/mascot-" + frame + ".png"));
    for (const QImage &earlier : shots) EXPECT_NE(shot, earlier);
    shots.push_back(shot);
  }
  // A name outside the eight leaves every picture transparent.
  stage.script()->setFrame("sideways");
  QTest::qWait(50);
  const QImage blank = stage.view().grabWindow();
  const QColor canvas = stage.view().rootObject()->property("color").value<QColor>();
  bool onlyCanvas = true;
  // Looks at every third pixel in both directions, about a ninth of them, and stops at the first
  // one that differs from the background.
  for (int y = 0; y < blank.height() && onlyCanvas; y += 3)
    for (int x = 0; x < blank.width() && onlyCanvas; x += 3)
      onlyCanvas = QColor(blank.pixel(x, y)).rgb() == canvas.rgb();
  EXPECT_TRUE(onlyCanvas);
}

TEST(QuirnMascotView, TicksOnlyWhileAnimatedShownAndActive) {
  Stage stage("sleepy");  // a mood that never hops by itself
  ASSERT_TRUE(stage.mascot());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.view()));
  EXPECT_TRUE(waitFor([&] { return stage.ticking(); })) << "animated, shown, active";
  // While it ticks, a new frame shows with the next tick.
  stage.script()->setFrame("left");
  EXPECT_TRUE(waitFor([&] { return stage.mascot()->property("face").toString() == "left"; }));

  stage.view().rootObject()->setProperty("animated", false);
  EXPECT_TRUE(waitFor([&] { return !stage.script()->moving(); }));
  EXPECT_FALSE(stage.ticking()) << "not animated";
  stage.view().rootObject()->setProperty("animated", true);
  // No waiting here or after setVisible: the change reaches the timer within the call. Hiding a
  // window and switching between windows are events, so those checks wait.
  EXPECT_TRUE(stage.ticking());

  stage.mascot()->setVisible(false);
  EXPECT_FALSE(stage.ticking()) << "hidden";
  EXPECT_FALSE(stage.script()->running()) << "its loop stops off screen";
  stage.mascot()->setVisible(true);
  EXPECT_TRUE(stage.ticking());

  // A hidden window (the main window behind the tray item) keeps its items
  // visible; the mascot stops all the same.
  stage.view().hide();
  // The hidden state reaches the mascot through window events, so it is polled rather than read at
  // once.
  EXPECT_TRUE(waitFor([&] { return !stage.ticking(); })) << "window hidden";
  EXPECT_FALSE(stage.script()->running());
  stage.view().show();
  stage.view().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.view()));
  EXPECT_TRUE(waitFor([&] { return stage.ticking(); }));
  EXPECT_TRUE(stage.script()->running());

  // Another window takes the activation: the bob stops where it is.
  QQuickView other;
  other.resize(50, 50);
  other.show();
  other.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(waitFor([&] { return !stage.script()->moving(); }));
  EXPECT_FALSE(stage.ticking()) << "inactive window";
  EXPECT_FALSE(stage.script()->running()) << "its blinks and glances rest in an inactive window";
  const double tilt = stage.script()->tilt();
  // A hop still animates there, and the timer stops again when it lands.
  stage.script()->performHop();
  EXPECT_TRUE(stage.ticking());
  EXPECT_TRUE(waitFor([&] { return !stage.script()->moving(); }));
  EXPECT_FALSE(stage.ticking());
  // Compared exactly: the ticks that carried the hop must not have moved the sway on, so its time
  // stands still while the window is inactive.
  EXPECT_EQ(stage.script()->tilt(), tilt) << "the sway stayed where it stopped";
  stage.view().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.view()));
  EXPECT_TRUE(waitFor([&] { return stage.script()->running() && stage.ticking(); })) << "active again";
}

TEST(QuirnMascotView, BobStillMovesOnFewerFramesThanTicks) {
  Stage stage("idle");
  ASSERT_TRUE(stage.mascot());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.view()));
  ASSERT_TRUE(waitFor([&] { return stage.ticking(); }));
  // The size is counted in device pixels, so on a screen with a ratio of 2 the half-pixel rule
  // allows half as much movement in the item's own units.
  EXPECT_DOUBLE_EQ(stage.script()->pixelSize(),
                   stage.mascot()->property("size").toDouble() * stage.view().devicePixelRatio());
  auto *ticks = stage.mascot()->findChild<MascotTicks *>("mascotTicks");
  ASSERT_TRUE(ticks);
  int ticked = 0, poses = 0;
  // Distinct tilts only. Twelve of them show that the figure really sways, where a count of pose
  // signals would also grow without any change of tilt.
  QSet<double> tilts;
  QObject::connect(ticks, &MascotTicks::triggered, &stage.view(), [&] { ++ticked; });
  QObject::connect(stage.script(), &MascotScript::poseChanged, &stage.view(), [&] {
    ++poses;
    tilts.insert(stage.script()->tilt());
  });
  EXPECT_TRUE(waitFor([&] { return tilts.size() >= 12; })) << "the figure sways";
  EXPECT_LT(poses, ticked) << "every tick took a new pose";
}

// Sorts tick signals into passes of the event loop: the signals of one
// timer's timeout arrive before the posted end of their pass runs.
class TickPasses : public QObject {
  Q_OBJECT
 public:
  // The string form of connect lets both kinds of sender be passed as plain QObjects and share one
  // slot, in which sender() tells them apart.
  void watch(QObject *ticks) { connect(ticks, SIGNAL(triggered()), this, SLOT(hit())); }
  void watchPoses(QObject *script) { connect(script, SIGNAL(poseChanged()), this, SLOT(hit())); }
  // One list of senders per pass, an entry for each signal, so an object that ticks twice in a
  // pass appears twice.
  std::vector<QList<QObject *>> passes;

 public slots:
  void hit() {
    if (!open_) {
      open_ = true;
      passes.emplace_back();
      // The first signal of a pass opens it, and this zero timer closes it once control is back in
      // the event loop. Three signals from one timeout make one pass of three; signals from three
      // separate timers would be spread over several passes.
      QTimer::singleShot(0, this, [this] { open_ = false; });
    }
    passes.back() << sender();
  }

 private:
  bool open_ = false;
};

TEST(QuirnMascotView, MascotsOfOneWindowTickTogether) {
  Stage stage("sleepy", true, "MascotTrio.qml");
  ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.view()));
  QList<QQuickItem *> mascots;
  for (const char *name : {"mascot", "mascot1", "mascot2"})
    mascots << stage.view().rootObject()->findChild<QQuickItem *>(name);
  ASSERT_FALSE(mascots.contains(nullptr));
  // Shown a little apart, as views come and go in a real window.
  QTest::qWait(15);
  mascots[1]->setVisible(true);
  QTest::qWait(15);
  mascots[2]->setVisible(true);
  QList<QObject *> ticks;
  for (QQuickItem *m : mascots) ticks << m->findChild<QObject *>("mascotTicks");
  ASSERT_FALSE(ticks.contains(nullptr));
  ASSERT_TRUE(waitFor([&] { return std::all_of(ticks.cbegin(), ticks.cend(), [](QObject *t) {
    return t->property("running").toBool(); }); }));
  EXPECT_EQ(MascotTicks::joinedIn(&stage.view()), 3);

  TickPasses log;
  for (QObject *t : ticks) log.watch(t);
  ASSERT_TRUE(waitFor([&] { return log.passes.size() >= 30; }));
  for (std::size_t i = 0; i < log.passes.size(); ++i) {
    SCOPED_TRACE(i);
    // Both lists are sorted copies, because the order within a pass does not matter. Equal lists
    // then mean that each mascot ticked exactly once.
    QList<QObject *> pass = log.passes[i];
    std::sort(pass.begin(), pass.end());
    QList<QObject *> all = ticks;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(pass, all) << "the three mascots ticked in different passes";
  }

  // One mascot's new picture redraws the window, so the others take their
  // poses in the same frame: a blink of one carries all three.
  TickPasses poses;
  QList<QObject *> scripts;
  for (QQuickItem *m : mascots) scripts << m->findChild<QObject *>("mascotScript");
  ASSERT_FALSE(scripts.contains(nullptr));
  int faces = 0;
  for (QObject *script : scripts) {
    poses.watchPoses(script);
    QObject::connect(static_cast<MascotScript *>(script), &MascotScript::faceChanged, &stage.view(), [&] { ++faces; });
  }
  // Waits for at least two new faces as well, so that the passes checked include redraws caused by
  // a blink and not just the sway.
  ASSERT_TRUE(waitFor([&] { return poses.passes.size() >= 12 && faces >= 2; }));
  std::sort(scripts.begin(), scripts.end());
  for (std::size_t i = 0; i < poses.passes.size(); ++i) {
    SCOPED_TRACE(i);
    QList<QObject *> pass = poses.passes[i];
    std::sort(pass.begin(), pass.end());
    EXPECT_EQ(pass, scripts) << "a mascot took its pose in a frame of its own";
  }

  // Another window's mascot keeps to that window's own timer.
  Stage other("sleepy");
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other.view()));
  ASSERT_TRUE(waitFor([&] { return other.ticking(); }));
  // Counted per window: the three mascots of the first window do not show up here.
  EXPECT_EQ(MascotTicks::joinedIn(&other.view()), 1);
  // The first window lost the activation: its mascots leave its timer.
  EXPECT_TRUE(waitFor([&] { return MascotTicks::joinedIn(&stage.view()) == 0; }));
  // Hiding the window must also take its mascot off the timer, so that nothing stays joined for a
  // window that no one sees.
  other.view().hide();
  EXPECT_TRUE(waitFor([&] { return MascotTicks::joinedIn(&other.view()) == 0; }));
}

}  // namespace

#include "test_mascot.moc"
