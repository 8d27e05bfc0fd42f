#pragma once

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace quirn {

// First-come, first-served mutual exclusion for the work of one connection.
//
// A held lock with waiters is handed straight to the oldest waiter on
// unlock(), never freed in between, so a newcomer cannot overtake anyone who
// is already queued. There is no owner and no re-entrancy: a holder that locks
// again waits for ever. Worker threads use lock(), which blocks only the
// calling thread; code that must not block (the GUI thread) uses lockAsync(),
// whose future finishes once the lock is held.
class AsyncLock {
public:
  AsyncLock() = default;
  AsyncLock(const AsyncLock &) = delete;
  AsyncLock &operator=(const AsyncLock &) = delete;
  ~AsyncLock();

  // Returns once the caller holds the lock.
  void lock();
  // Finishes once the caller holds the lock; already finished when it was free.
  // A waiter whose future nobody watches any more still gets the lock in its
  // turn and must unlock it.
  QFuture<void> lockAsync();
  // Hands the lock to the oldest waiter, or frees it. On a free lock: nothing.
  void unlock();

  bool isLocked() const;
  std::size_t waiterCount() const;

  // Holds the lock for one scope: the pattern every user follows, so the lock
  // is released on every path, failures included.
  class Guard {
  public:
    explicit Guard(AsyncLock &lock) : lock_(lock) { lock_.lock(); }
    ~Guard() { lock_.unlock(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

  private:
    AsyncLock &lock_;
  };

private:
  mutable std::mutex mutex_;
  bool locked_ = false;
  // A waiter is either a blocked thread (flag and wake-up under mutex_) or a
  // promise finished outside mutex_, since its continuations may unlock.
  struct Waiter {
    bool *granted = nullptr;
    std::condition_variable *turn = nullptr;
    std::shared_ptr<QPromise<void>> promise;
  };
  std::deque<Waiter> waiters_;
};

} // namespace quirn
