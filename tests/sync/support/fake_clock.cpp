/*
 * Keeps time as a number that starts at 1000 seconds and moves only through advance(). mutex_
 * guards that number and the recorded waits, separately from the waiter's own lock.
 */
#include "support/fake_clock.h"

#include <QTimeZone>

namespace quirn::test {

double FakeClock::now() const {
  std::lock_guard g(mutex_);
  return now_;
}

QDateTime FakeClock::wallNow() const {
  return QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()).addMSecs(qint64(now() * 1000));
}

void FakeClock::advance(double seconds) {
  std::lock_guard g(mutex_);
  now_ += seconds;
}

std::vector<double> FakeClock::waits() const {
  std::lock_guard g(mutex_);
  return waits_;
}

bool FakeClock::waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &, double seconds,
                        const std::function<bool()> &ready) {
  {
    // Released before onWait and advance() run, since they may lock mutex_ again.
    std::lock_guard g(mutex_);
    waits_.push_back(seconds);
  }
  if (ready()) return true;
  if (onWait) {
    // Lets the hook take the waiter's lock to change what ready() reads. If that wakes the waiter,
    // time stands still.
    lock.unlock();
    onWait(seconds);
    lock.lock();
    if (ready()) return true;
  }
  advance(seconds);
  return ready();
}

} // namespace quirn::test
