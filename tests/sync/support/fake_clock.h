#pragma once

#include "sync/sync_clock.h"

#include <functional>
#include <mutex>
#include <vector>

namespace quirn::test {

// A clock on which every wait ends at once: it notes how long was asked for,
// gives the test a chance to act (poke, stop) while the waiter is parked, and
// then moves its time forward by the whole wait unless the waiter was woken.
class FakeClock final : public SyncClock {
public:
  double now() const override;
  QDateTime wallNow() const override;
  bool waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, double seconds,
               const std::function<bool()> &ready) override;

  void advance(double seconds);
  std::vector<double> waits() const;
  // Runs while a waiter is parked, with the waiter's lock released.
  std::function<void(double seconds)> onWait;

private:
  mutable std::mutex mutex_;
  double now_ = 1000;
  std::vector<double> waits_;
};

} // namespace quirn::test
