/*
 * Lets pokes, timed waits and stop meet under one mutex and one condition variable. A waiter parks
 * by putting a fresh ticket in parked_, and whoever resumes it clears that field; a poke that
 * finds nobody parked leaves pendingPoke_ for the next waitOrPoke. The sleeps take no ticket and
 * watch only stopped_ or the poke counter.
 */
#include "sync/poke_handshake.h"

namespace quirn {

// The caller must hold mutex_. Clearing the ticket is what ends the wait; the notify only makes
// waiters look again.
void PokeHandshake::resumeParkedLocked() {
  if (parked_ != 0) {
    parked_ = 0;
    cv_.notify_all();
  }
}

void PokeHandshake::poke() {
  std::lock_guard g(mutex_);
  fullPoke_ = true;
  ++pokes_;
  // Needed even when nobody is parked, because sleepUnlessPoked waits on the counter without a
  // ticket.
  cv_.notify_all();
  if (parked_ != 0)
    resumeParkedLocked();
  else
    pendingPoke_ = true;
}

void PokeHandshake::pokeQuick() {
  std::lock_guard g(mutex_);
  quickPoke_ = true;
  ++pokes_;
  cv_.notify_all();
  if (parked_ != 0)
    resumeParkedLocked();
  else
    pendingPoke_ = true;
}

// Leaves the quick and full marks and the poke counter alone, so it does not end a
// sleepUnlessPoked.
void PokeHandshake::wake() {
  std::lock_guard g(mutex_);
  resumeParkedLocked();
  pendingPoke_ = false;
}

void PokeHandshake::waitForPoke() {
  std::unique_lock lock(mutex_);
  if (stopped_) return;
  resumeParkedLocked();
  // If waiter 2 replaces waiter 1, parked_ goes from 1 to 0 to 2. Waiter 1 may wake only then, and
  // still sees that its own ticket is gone; a plain flag would look parked again.
  const std::uint64_t ticket = ++nextTicket_;
  parked_ = ticket;
  cv_.wait(lock, [&] { return parked_ != ticket || stopped_; });
  if (parked_ == ticket) parked_ = 0;
}

PokeHandshake::WaitEnd PokeHandshake::waitOrPoke(double seconds) {
  std::unique_lock lock(mutex_);
  if (stopped_) return WaitEnd::stopped;
  if (pendingPoke_) {
    pendingPoke_ = false;
    return WaitEnd::skipped;
  }
  resumeParkedLocked();
  const std::uint64_t ticket = ++nextTicket_;
  parked_ = ticket;
  const bool ended = clock_.waitFor(lock, cv_, seconds, [&] { return parked_ != ticket || stopped_; });
  const bool poked = ended && parked_ != ticket && !stopped_;
  // The race is over: whichever side lost is settled here under the same lock,
  // so no waiter is left parked and no poke that came meanwhile survives.
  resumeParkedLocked();
  pendingPoke_ = false;
  if (stopped_) return WaitEnd::stopped;
  return poked ? WaitEnd::poked : WaitEnd::elapsed;
}

bool PokeHandshake::sleep(double seconds) {
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  // A poke's notify may wake this thread, but the condition tests only stopped_, so it goes on
  // sleeping.
  clock_.waitFor(lock, cv_, seconds, [&] { return stopped_; });
  return !stopped_;
}

bool PokeHandshake::sleepUnlessPoked(double seconds) {
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  // Only pokes after this point count: with 4 seen, the next makes it 5 and ends the sleep.
  const std::uint64_t seen = pokes_;
  clock_.waitFor(lock, cv_, seconds, [&] { return stopped_ || pokes_ != seen; });
  return !stopped_;
}

bool PokeHandshake::takeQuickPoke() {
  std::lock_guard g(mutex_);
  // A full pass covers the inbox, so it clears the quick mark as well.
  const bool q = quickPoke_ && !fullPoke_;
  quickPoke_ = false;
  fullPoke_ = false;
  return q;
}

void PokeHandshake::stop() {
  std::lock_guard g(mutex_);
  // Nothing sets this back to false, so a stopped handshake stays stopped.
  stopped_ = true;
  parked_ = 0;
  cv_.notify_all();
}

bool PokeHandshake::isStopped() const {
  std::lock_guard g(mutex_);
  return stopped_;
}

bool PokeHandshake::pendingPoke() const {
  std::lock_guard g(mutex_);
  return pendingPoke_;
}

bool PokeHandshake::quickPoke() const {
  std::lock_guard g(mutex_);
  return quickPoke_;
}

bool PokeHandshake::hasParkedWaiter() const {
  std::lock_guard g(mutex_);
  return parked_ != 0;
}

} // namespace quirn
