/*
 * Holds timers in an unsorted list and lets advance() pick the earliest again after each callback,
 * so timers added by a callback can still fire within the same call.
 */
#include "support/manual_clock.h"

#include <algorithm>

namespace quirn::test {

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

void ManualClock::after(int ms, QObject *receiver, std::function<void()> fn) {
  timers_.push_back({elapsed_ + ms, 0, seq_++, receiver, std::move(fn)});
}

void ManualClock::every(int ms, QObject *receiver, std::function<void()> fn) {
  timers_.push_back({elapsed_ + ms, ms, seq_++, receiver, std::move(fn)});
}

void ManualClock::advance(qint64 ms) {
  const qint64 target = elapsed_ + ms;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer &a, const Timer &b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (next == timers_.end() || next->due > target) break;
    // Taken out of the list before it runs, because the callback may add timers and so invalidate
    // the iterator.
    Timer t = std::move(*next);
    timers_.erase(next);
    now_ = now_.addMSecs(t.due - elapsed_);
    elapsed_ = t.due;
    if (!t.receiver) continue;
    // The next round counts from the due time and is queued before the callback, so it precedes
    // timers the callback adds for the same moment.
    if (t.period > 0) timers_.push_back({t.due + t.period, t.period, seq_++, t.receiver, t.fn});
    t.fn();
  }
  now_ = now_.addMSecs(target - elapsed_);
  elapsed_ = target;
}

}  // namespace quirn::test
