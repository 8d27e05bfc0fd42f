#pragma once

#include "sync/sync_clock.h"

#include <functional>
#include <mutex>
#include <vector>

namespace quirn::test {

// The real clock with every wait renamed: the loops ask for their real
// durations (recorded), and the test decides how long each really lasts.
class MappedClock final : public SyncClock {
public:
  explicit MappedClock(std::function<double(double)> map) : map_(std::move(map)) {}
  double now() const override { return real_.now(); }
  QDateTime wallNow() const override { return real_.wallNow(); }
  bool waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, double seconds,
               const std::function<bool()> &ready) override {
    {
      std::lock_guard g(mutex_);
      waits_.push_back(seconds);
    }
    return real_.waitFor(lock, cv, map_(seconds), ready);
  }
  std::vector<double> waits() const {
    std::lock_guard g(mutex_);
    return waits_;
  }

private:
  BootClock real_;
  std::function<double(double)> map_;
  mutable std::mutex mutex_;
  std::vector<double> waits_;
};

} // namespace quirn::test
