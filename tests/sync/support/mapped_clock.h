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
  explicit MappedClock(std::function<double(double)> map) : m_map(std::move(map)) {}
  double now() const override { return m_real.now(); }
  QDateTime wallNow() const override { return m_real.wallNow(); }
  bool waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, double seconds,
               const std::function<bool()> &ready) override {
    {
      std::lock_guard g(m_mutex);
      m_waits.push_back(seconds);
    }
    return m_real.waitFor(lock, cv, m_map(seconds), ready);
  }
  std::vector<double> waits() const {
    std::lock_guard g(m_mutex);
    return m_waits;
  }

private:
  BootClock m_real;
  std::function<double(double)> m_map;
  mutable std::mutex m_mutex;
  std::vector<double> m_waits;
};

} // namespace quirn::test
