// The hand-over between pokes and the sync loop's wait, on real threads: no
// wake-up may be lost and stop() must end every wait.

#include "support/fake_clock.h"
#include "sync/poke_handshake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quirn {
namespace {

using WaitEnd = PokeHandshake::WaitEnd;

void untilParked(const PokeHandshake &h) {
  while (!h.hasParkedWaiter()) std::this_thread::yield();
}

TEST(PokeHandshake, PokeWithNobodyWaitingOnlyLeavesItPending) {
  PokeHandshake h;
  h.poke();
  EXPECT_TRUE(h.pendingPoke());
  // waitForPoke does not honour the pending poke; only a new poke ends it.
  std::atomic<bool> returned = false;
  std::thread t([&] {
    h.waitForPoke();
    returned = true;
  });
  untilParked(h);
  EXPECT_FALSE(returned);
  h.poke();
  t.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(h.pendingPoke());  // the first poke is still there for the loop
  EXPECT_EQ(h.waitOrPoke(3600), WaitEnd::skipped);
  EXPECT_FALSE(h.pendingPoke());
}

TEST(PokeHandshake, ASecondWaiterResumesTheFirst) {
  PokeHandshake h;
  std::thread first([&] { h.waitForPoke(); });
  untilParked(h);
  std::thread second([&] { h.waitForPoke(); });
  first.join();  // returns once the second has parked
  untilParked(h);
  h.wake();
  second.join();
  EXPECT_FALSE(h.hasParkedWaiter());
}

TEST(PokeHandshake, PokeEndsTheLoopsWaitAndLeavesNothingBehind) {
  PokeHandshake h;
  WaitEnd end{};
  std::thread t([&] { end = h.waitOrPoke(3600); });
  untilParked(h);
  h.poke();
  t.join();
  EXPECT_EQ(end, WaitEnd::poked);
  EXPECT_FALSE(h.pendingPoke());
  EXPECT_FALSE(h.hasParkedWaiter());
}

TEST(PokeHandshake, NoWakeUpIsLostWhateverTheInterleaving) {
  // The poke lands before, during or after the waiter parks; every wait must
  // end, as skipped or poked.
  PokeHandshake h;
  for (int i = 0; i < 500; ++i) {
    WaitEnd end{};
    std::thread t([&] { end = h.waitOrPoke(3600); });
    if (i % 3 == 0) std::this_thread::yield();
    h.poke();
    t.join();
    EXPECT_TRUE(end == WaitEnd::poked || end == WaitEnd::skipped) << i;
    h.wake();  // a poke that landed after the wait settled
  }
}

TEST(PokeHandshake, StopEndsEveryWaitAndEveryLaterOne) {
  PokeHandshake h;
  WaitEnd end{};
  bool slept = true;
  std::thread loop([&] { end = h.waitOrPoke(3600); });
  std::thread idle([&] { slept = h.sleep(3600); });
  untilParked(h);
  h.stop();
  loop.join();
  idle.join();
  EXPECT_EQ(end, WaitEnd::stopped);
  EXPECT_FALSE(slept);
  EXPECT_EQ(h.waitOrPoke(3600), WaitEnd::stopped);
  EXPECT_FALSE(h.sleep(3600));
  h.waitForPoke();  // returns at once
}

TEST(PokeHandshake, QuickMarkComesWithItsPoke) {
  PokeHandshake h;
  h.pokeQuick();
  EXPECT_TRUE(h.quickPoke());
  EXPECT_TRUE(h.pendingPoke());
  EXPECT_TRUE(h.takeQuickPoke());
  EXPECT_FALSE(h.takeQuickPoke());
  h.wake();
  EXPECT_FALSE(h.pendingPoke());
}

TEST(PokeHandshake, AWaitThatElapsesReportsIt) {
  test::FakeClock clock;
  PokeHandshake h(clock);
  EXPECT_EQ(h.waitOrPoke(42), WaitEnd::elapsed);
  EXPECT_EQ(clock.waits(), std::vector<double>{42});
  EXPECT_EQ(clock.now(), 1042);
}

TEST(BootClock, CountsForwardAndWaitsAtLeastTheTime) {
  BootClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  const double before = clock.now();
  EXPECT_FALSE(clock.waitFor(lock, cv, 0.05, [] { return false; }));
  EXPECT_GE(clock.now() - before, 0.05);
  EXPECT_TRUE(clock.waitFor(lock, cv, 3600, [] { return true; }));
}

} // namespace
} // namespace quirn
