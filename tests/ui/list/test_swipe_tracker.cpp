// The swipe decision over plain scroll values: which events a row's swipe
// takes from the list, where the row stands, and when the action fires.
#include "settings/prefs.h"
#include "ui/list/swipe_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace quirn;
using Phase = SwipeTracker::Phase;
using Verdict = SwipeTracker::Verdict;

namespace {

// Marks an offset that is not checked. Zero cannot do this because it is a real expectation, and
// NaN equals nothing, itself included, so it is tested with isnan.
constexpr double kAny = NAN;

// One wheel event, the row under the pointer when it comes ("" keeps the
// last one), and what must hold after it.
struct Step {
  const char *hover;
  Phase phase;
  // On a device that is not inverted the row moves against the sign of dx: dx 2 puts it at -2,
  // which is to the left.
  double dx = 0;
  double dy = 0;
  Phase momentum = Phase::none;
  bool precise = true;
  bool inverted = false;
  Verdict verdict = Verdict::passOn;
  double offset = kAny;
  const char *active = nullptr;  // nullptr: not checked; "": none
};

// A fired action: left is true when the row ended at a negative offset.
struct Fire {
  QString id;
  bool left;
  bool operator==(const Fire &) const = default;
};

// The defaults at the end let a case stop after its expected fires; only cases about the settings
// or a missing callback spell them out.
struct Case {
  const char *name;
  QList<Step> steps;
  QList<Fire> fired;
  SwipeAction left = SwipeAction::archive;
  SwipeAction right = SwipeAction::read;
  bool withPerform = true;
};

// The expected verdict stays passOn: the start of a gesture is not yet taken, as only the first
// move tells a swipe from a scroll.
Step began(const char *hover = "") { return {hover, Phase::began}; }
Step move(double dx, double dy, Verdict v, double offset = kAny, const char *active = nullptr) {
  return {"", Phase::changed, dx, dy, Phase::none, true, false, v, offset, active};
}
// Carries no movement, so the offset at which the action is decided is the one left by the last
// move.
Step ended(Verdict v, double offset = kAny) { return {"", Phase::ended, 0, 0, Phase::none, true, false, v, offset}; }
// Moves the row from 0 to `to` in steps of 5 after a start by 2.
QList<Step> swipeTo(const char *row, double to) {
  // The first move has the opposite sign of the target and a small dy that still counts as
  // horizontal. For -91 the row goes to -2, then by 17 steps of 5 to -87, then by 4 to -91.
  QList<Step> out = {began(row), move(to < 0 ? 2 : -2, 1, Verdict::consume, to < 0 ? -2 : 2, row)};
  double at = to < 0 ? -2 : 2;
  // The clamp makes the last step exactly the remainder, so the loop ends; the tolerance absorbs
  // rounding in the sums.
  while (std::abs(at - to) > 1e-9) {
    const double step = std::clamp(to - at, -5.0, 5.0);
    at += step;
    out << move(-step, 0, Verdict::consume, at);
  }
  return out;
}

// Each case is a full event sequence for a new tracker. The last one shows that a gesture resumed
// over the same row needs no new start: its dx of 1 is below what starts a swipe, yet it is taken,
// and the offset counts from 0 again, not from -100.
TEST(SwipeTracker, TheCasesOfAGesture) {
  // The limit of 170 applies after each move, not to the sum. In that case the row stands at 2,
  // 102, then 170 instead of 202; dx 300 takes it to -130, where an unlimited sum would give -98,
  // and dx 100 stops it at -170.
  const QList<Case> cases = {
      {"a wheel is never taken and moves no row",
       {{"A", Phase::began, 0, 0, Phase::none, false},
        {"", Phase::changed, 20, 0, Phase::none, false, false, Verdict::passOn, 0, ""},
        {"", Phase::ended, 0, 0, Phase::none, false, false, Verdict::passOn, 0, ""}},
       {}},
      {"dx 2 and dy 1 start a swipe at the event's own delta",
       {began("A"), move(2, 1, Verdict::consume, -2, "A")},
       {}},
      {"dx 1.4 does not start and keeps the candidate",
       {began("A"), move(1.4, 0, Verdict::passOn, 0, ""), move(2, 0, Verdict::consume, -2, "A")},
       {}},
      {"dx 3 and dy 2.5 does not start and keeps the candidate",
       {began("A"), move(3, 2.5, Verdict::passOn, 0, ""), move(2, 0, Verdict::consume, -2, "A")},
       {}},
      {"dx 1 and dy 4 is a scroll: the candidate is gone",
       {began("A"), move(1, 4, Verdict::passOn, 0, ""), move(20, 0, Verdict::passOn, 0, "")},
       {}},
      {"no row under the pointer: nothing starts",
       {began(), move(20, 0, Verdict::passOn, 0, "")},
       {}},
      {"later moves add up and stop at 170",
       {began("A"), move(-2, 0, Verdict::consume, 2, "A"), move(-100, 0, Verdict::consume, 102),
        move(-100, 0, Verdict::consume, 170), move(300, 0, Verdict::consume, -130), move(100, 0, Verdict::consume, -170)},
       {}},
      {"an inverted device moves the row with its own sign",
       {began("A"), {"", Phase::changed, 4, 0, Phase::none, true, true, Verdict::consume, 4, "A"}},
       {}},
      {"an end at -91 fires the left action and springs back",
       swipeTo("A", -91) << ended(Verdict::consume, 0),
       {{"A", true}}},
      {"an end at -95 fires the left action",
       swipeTo("A", -95) << ended(Verdict::consume, 0),
       {{"A", true}}},
      {"an end at exactly -90 fires nothing", swipeTo("A", -90) << ended(Verdict::consume, 0), {}},
      {"an end at exactly 90 fires nothing", swipeTo("A", 90) << ended(Verdict::consume, 0), {}},
      {"an end at 91 fires the right action", swipeTo("A", 91) << ended(Verdict::consume, 0), {{"A", false}}},
      {"a cancel at 150 fires nothing",
       swipeTo("A", 150) << Step{"", Phase::cancelled, 0, 0, Phase::none, true, false, Verdict::consume, 0},
       {}},
      {"both actions none: nothing starts, nothing is taken",
       {began("A"), move(20, 0, Verdict::passOn, 0, ""), ended(Verdict::passOn)},
       {},
       SwipeAction::none,
       SwipeAction::none},
      {"only the left action set: a right swipe moves but fires nothing",
       swipeTo("A", 120) << ended(Verdict::consume, 0),
       {},
       SwipeAction::archive,
       SwipeAction::none},
      {"no perform yet: the row moves and springs back, nothing fires",
       swipeTo("A", -120) << ended(Verdict::consume, 0),
       {},
       SwipeAction::archive,
       SwipeAction::read,
       false},
      {"momentum after a fired swipe is taken until it ends",
       swipeTo("A", -100) << ended(Verdict::consume)
           << Step{"", Phase::none, 0, 30, Phase::changed, true, false, Verdict::consume}
           << Step{"", Phase::none, 0, 3, Phase::ended, true, false, Verdict::consume}
           << Step{"", Phase::none, 0, 3, Phase::changed, true, false, Verdict::passOn},
       {{"A", true}}},
      {"momentum after a vertical scroll scrolls",
       {began("A"), move(0, 20, Verdict::passOn), ended(Verdict::passOn),
        {"", Phase::none, 0, 30, Phase::changed, true, false, Verdict::passOn}},
       {}},
      // The row of the last swipe stays active for 0.3 s while it springs
      // back; a gesture begun over another row within that time is that
      // row's own.
      {"a gesture over another row right after a swipe moves only that row",
       swipeTo("A", -100) << ended(Verdict::consume) << began("B") << move(2, 1, Verdict::consume, -2, "B")
           << move(98, 0, Verdict::consume, -100) << ended(Verdict::consume),
       {{"A", true}, {"B", true}}},
      {"a gesture over the same row right after keeps moving it",
       swipeTo("A", -100) << ended(Verdict::consume) << began("A") << move(1, 0, Verdict::consume, -1, "A"),
       {{"A", true}}},
  };
  // The preferences are shared by the whole process, so the old values are put back at the end.
  // Only EXPECT macros are used in between, because a failing ASSERT would return before that.
  Prefs &prefs = Prefs::shared();
  const SwipeAction savedLeft = prefs.swipeLeft(), savedRight = prefs.swipeRight();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    prefs.setSwipeLeft(c.left);
    prefs.setSwipeRight(c.right);
    // New for each case, so no offset, active row or pending momentum carries over.
    SwipeTracker t(prefs);
    QList<Fire> fired;
    if (c.withPerform) t.setPerform([&](const QString &id, bool left) { fired << Fire{id, left}; });
    for (qsizetype i = 0; i < c.steps.size(); ++i) {
      const Step &s = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      // Set before the event, since the row under the pointer when a gesture begins is the one it
      // may move.
      if (*s.hover) t.setHovered(QString::fromLatin1(s.hover));
      // Steps follow one another without a pause, so a gesture begun after a swipe falls within
      // the time in which the old row is still active.
      EXPECT_EQ(t.handleScroll({s.phase, s.momentum, s.dx, s.dy, s.precise, s.inverted}), s.verdict);
      if (!std::isnan(s.offset)) {
        EXPECT_DOUBLE_EQ(t.offset(), s.offset);
      }
      if (s.active) {
        EXPECT_EQ(t.activeID(), QString::fromLatin1(s.active));
      }
    }
    EXPECT_EQ(fired.size(), c.fired.size());
    // Runs to the shorter length, so a missing or surplus fire is reported by the size check and
    // does not index past the end.
    for (qsizetype i = 0; i < std::min(fired.size(), c.fired.size()); ++i) {
      EXPECT_EQ(fired[i].id, c.fired[i].id);
      EXPECT_EQ(fired[i].left, c.fired[i].left);
    }
  }
  prefs.setSwipeLeft(savedLeft);
  prefs.setSwipeRight(savedRight);
}

TEST(SwipeBackground, ArmedPastNinetyAndTheActionOfTheDirection) {
  Prefs &prefs = Prefs::shared();
  const SwipeAction savedLeft = prefs.swipeLeft(), savedRight = prefs.swipeRight();
  // Two different actions, both unlike the pair used above, so a title tells which side was
  // chosen.
  prefs.setSwipeLeft(SwipeAction::trash);
  prefs.setSwipeRight(SwipeAction::snooze);
  SwipeTracker t(prefs);
  struct Row {
    const char *name;
    double offset;
    bool armed;
    QString title;
  };
  // Armed means strictly more than 90 to either side, the same limit at which an end fires: 90
  // does nothing, 90.5 is armed. Offset 0 has no direction and counts as right.
  const QList<Row> rows = {
      {"exactly 90 is not armed", 90, false, "Snooze"},
      {"90.5 is", 90.5, true, "Snooze"},
      {"-90.5 is, on the left action", -90.5, true, "Trash"},
      {"0 shows the right action", 0, false, "Snooze"},
      {"just left of 0 shows the left one", -0.5, false, "Trash"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SwipeTracker::isArmed(r.offset), r.armed);
    // The action depends on the preferences and so needs a tracker; its look and the armed state
    // depend on their argument alone.
    EXPECT_EQ(SwipeTracker::look(t.actionFor(r.offset)).title, r.title);
  }
  struct LookRow {
    SwipeAction action;
    QString title, symbol;
  };
  const QList<LookRow> looks = {{SwipeAction::archive, "Archive", "archivebox"},
                                {SwipeAction::trash, "Trash", "trash"},
                                {SwipeAction::read, "Read / Unread", "envelope.open"},
                                {SwipeAction::star, "Star", "star"},
                                {SwipeAction::snooze, "Snooze", "clock"},
                                {SwipeAction::none, "Nothing", "minus"}};
  // A set drops duplicates, so six actions give six entries only if no two share a colour.
  QSet<QString> colours;
  for (const LookRow &l : looks) {
    SCOPED_TRACE(l.title.toStdString());
    EXPECT_EQ(SwipeTracker::look(l.action).title, l.title);
    EXPECT_EQ(SwipeTracker::look(l.action).symbol, l.symbol);
    colours << SwipeTracker::look(l.action).color;
  }
  EXPECT_EQ(colours.size(), looks.size()) << "each action has its own colour";
  prefs.setSwipeLeft(savedLeft);
  prefs.setSwipeRight(savedRight);
}

}  // namespace
