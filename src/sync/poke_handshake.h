#pragma once

#include "sync/sync_clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quirn {

// The hand-over between whoever asks an account for new mail (the engine, the
// IDLE loop) and the sync loop that waits between passes, plus the account's
// stop flag. Every field is read and written under one mutex, so a poke can
// never fall between the loop's look at `pendingPoke` and its parking: the
// wake-up is either seen before the wait or ends it.
//
// States: idle, poke pending (a poke came while nobody waited; the loop skips
// its next wait), waiter parked. At most one waiter is parked at a time.
class PokeHandshake {
public:
  explicit PokeHandshake(SyncClock &clock = SyncClock::system()) : clock_(clock) {}

  // Resumes the parked waiter, or leaves a pending poke when none is parked.
  // Asks for a full pass: it wins over any quick mark until the loop takes
  // the marks, so a refresh is never narrowed to the inbox by a later push.
  void poke();
  // The IDLE loop's report: marks the next pass as a quick inbox pass, then
  // pokes, in one step so the loop never sees the poke without the mark.
  void pokeQuick();
  // Resumes a parked waiter and clears the pending poke.
  void wake();
  // Parks until poke(), wake() or stop(); first resumes a waiter that is
  // already parked. Does not look at the pending poke.
  void waitForPoke();

  enum class WaitEnd { skipped, poked, elapsed, stopped };
  // The sync loop's wait: skipped (and cleared) when a poke is pending;
  // otherwise parks until poked, stopped or `seconds` passed on the clock,
  // then does what wake() does.
  WaitEnd waitOrPoke(double seconds);

  // Sleeps `seconds` on the clock unless stopped; false when stopped.
  bool sleep(double seconds);
  // The same, but a poke (or a quick poke) that comes meanwhile also ends
  // it; the poke is left for the sync loop as it is. For back-offs that a
  // user's refresh, or the keyring coming back, should cut short.
  bool sleepUnlessPoked(double seconds);

  // Reads and clears the pass marks: true when a quick inbox pass was asked
  // for and no full pass since the last take.
  bool takeQuickPoke();

  // Ends every current and future wait and sleep at once.
  void stop();
  bool isStopped() const;

  bool pendingPoke() const;
  bool quickPoke() const;
  bool hasParkedWaiter() const;

  SyncClock &clock() const { return clock_; }

private:
  void resumeParkedLocked();

  SyncClock &clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool pendingPoke_ = false;
  bool quickPoke_ = false;
  bool fullPoke_ = false;
  bool stopped_ = false;
  std::uint64_t parked_ = 0;  // ticket of the parked waiter, 0 for none
  std::uint64_t nextTicket_ = 0;
  std::uint64_t pokes_ = 0;  // every poke so far, for sleepUnlessPoked
};

} // namespace quirn
