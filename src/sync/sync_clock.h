#pragma once

#include <QDateTime>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace quirn {

// The time base of the synchronisation loops. Durations are measured on a
// clock that keeps counting while the machine is suspended, so a laptop that
// sleeps through a 300 s wait syncs at once on waking instead of 300 s later.
// Tests inject a clock of their own to see every wait without waiting.
class SyncClock {
public:
  virtual ~SyncClock();

  // Seconds since an arbitrary start, including suspended time.
  virtual double now() const = 0;
  // The calendar time, for dates that are shown or stored.
  virtual QDateTime wallNow() const = 0;

  // Waits on `cv` (with `lock` held on entry and on return) until `ready()`
  // holds or `seconds` have passed on this clock. True when ready() held.
  virtual bool waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, double seconds,
                       const std::function<bool()> &ready) = 0;

  // The machine's clock (CLOCK_BOOTTIME).
  static SyncClock &system();
};

class BootClock final : public SyncClock {
public:
  double now() const override;
  QDateTime wallNow() const override;
  bool waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, double seconds,
               const std::function<bool()> &ready) override;
};

} // namespace quirn
