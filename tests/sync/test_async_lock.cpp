#include "sync/async_lock.h"

#include <gtest/gtest.h>

#include <QFutureWatcher>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using quirn::AsyncLock;

namespace {

// Waits (without a time limit on the result) until the lock has n waiters,
// so each thread below queues in a known order.
void awaitWaiters(const AsyncLock &lock, std::size_t n) {
  while (lock.waiterCount() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(AsyncLock, FreeLockIsTakenAtOnceAndReleased) {
  AsyncLock lock;
  lock.lock(); // on a free lock this returns on the same thread without waiting
  EXPECT_TRUE(lock.isLocked());
  EXPECT_EQ(lock.waiterCount(), 0u);
  lock.unlock();
  EXPECT_FALSE(lock.isLocked());
  lock.unlock(); // unlock of a free lock leaves it free
  EXPECT_FALSE(lock.isLocked());
  QFuture<void> f = lock.lockAsync();
  EXPECT_TRUE(f.isFinished());
  lock.unlock();
}

TEST(AsyncLock, WaitersAreServedInArrivalOrderAndNeverOvertaken) {
  AsyncLock lock;
  std::mutex orderMutex;
  std::vector<char> order;
  auto record = [&](char who) {
    std::lock_guard g(orderMutex);
    order.push_back(who);
  };

  lock.lock(); // A holds it
  std::atomic<bool> bHolds{false}, cHolds{false}, bMayUnlock{false};
  std::thread b([&] {
    lock.lock();
    bHolds = true;
    record('B');
    while (!bMayUnlock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.unlock();
  });
  awaitWaiters(lock, 1);
  std::thread c([&] {
    lock.lock();
    cHolds = true;
    record('C');
    lock.unlock();
  });
  awaitWaiters(lock, 2);

  lock.unlock(); // A hands over to B only
  while (!bHolds) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(lock.isLocked());
  EXPECT_EQ(lock.waiterCount(), 1u);
  EXPECT_FALSE(cHolds.load());

  // A newcomer arriving now queues behind C.
  std::thread d([&] {
    lock.lock();
    record('D');
    lock.unlock();
  });
  awaitWaiters(lock, 2);
  bMayUnlock = true;
  b.join();
  c.join();
  d.join();
  EXPECT_EQ(order, (std::vector<char>{'B', 'C', 'D'}));
  EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLock, AsyncWaiterIsHandedTheLockEvenWhenNobodyWatches) {
  AsyncLock lock;
  lock.lock();
  QFuture<void> first = lock.lockAsync();
  {
    // A waiter given up by its caller still receives the lock in its turn.
    QFuture<void> abandoned = lock.lockAsync();
    Q_UNUSED(abandoned);
  }
  EXPECT_FALSE(first.isFinished());
  EXPECT_EQ(lock.waiterCount(), 2u);

  lock.unlock();
  EXPECT_TRUE(first.isFinished());
  EXPECT_TRUE(lock.isLocked());
  lock.unlock(); // first hands over to the abandoned waiter
  EXPECT_TRUE(lock.isLocked());
  EXPECT_EQ(lock.waiterCount(), 0u);
  lock.unlock();
  EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLock, ContinuationMayUnlockWhileBeingHandedTheLock) {
  AsyncLock lock;
  lock.lock();
  bool ran = false;
  QFuture<void> chained = lock.lockAsync().then([&] {
    ran = true;
    lock.unlock(); // must not deadlock against the handover in progress
  });
  lock.unlock();
  chained.waitForFinished();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLock, ManyThreadsNeverOverlap) {
  AsyncLock lock;
  int inside = 0;
  int maxInside = 0;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        AsyncLock::Guard g(lock);
        ++inside;
        maxInside = std::max(maxInside, inside);
        ++counter;
        --inside;
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(counter, 8 * 500);
  EXPECT_EQ(maxInside, 1);
  EXPECT_FALSE(lock.isLocked());
}
