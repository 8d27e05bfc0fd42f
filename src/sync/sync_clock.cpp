#include "sync/sync_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace quirn {

SyncClock::~SyncClock() = default;

SyncClock &SyncClock::system() {
  // Never destroyed: an account's thread may still be waiting on it while
  // the process runs its exit handlers.
  static BootClock *clock = new BootClock;
  return *clock;
}

double BootClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QDateTime BootClock::wallNow() const { return QDateTime::currentDateTimeUtc(); }

bool BootClock::waitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, double seconds,
                        const std::function<bool()> &ready) {
  // condition_variable times out on CLOCK_MONOTONIC, which stops during
  // suspend; waiting in short slices and re-reading the boot clock bounds the
  // lateness after a resume to one slice.
  constexpr double kSlice = 1.0;
  const double deadline = now() + std::max(0.0, seconds);
  while (!ready()) {
    const double left = deadline - now();
    if (left <= 0) return ready();
    const auto slice = std::chrono::duration<double>(std::min(left, kSlice));
    cv.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(slice));
  }
  return true;
}

} // namespace quirn
