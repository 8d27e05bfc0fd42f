#include "sync/async_lock.h"

namespace quirn {

AsyncLock::~AsyncLock() = default;

void AsyncLock::lock() {
  std::unique_lock guard(mutex_);
  if (!locked_) {
    locked_ = true;
    return;
  }
  // The handover runs under mutex_, so the flag needs no lock of its own.
  bool granted = false;
  std::condition_variable turn;
  waiters_.push_back(Waiter{&granted, &turn, nullptr});
  turn.wait(guard, [&granted] { return granted; });
}

QFuture<void> AsyncLock::lockAsync() {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  std::unique_lock guard(mutex_);
  if (!locked_) {
    locked_ = true;
    guard.unlock();
    promise->finish();
    return future;
  }
  waiters_.push_back(Waiter{nullptr, nullptr, promise});
  return future;
}

void AsyncLock::unlock() {
  std::shared_ptr<QPromise<void>> promise;
  {
    std::lock_guard guard(mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    Waiter next = std::move(waiters_.front());
    waiters_.pop_front();
    // locked_ stays true: ownership passes to that waiter.
    if (!next.promise) {
      // The waiter's flag and condition live on its stack; it cannot return
      // (and free them) before it takes mutex_ again, after this scope.
      *next.granted = true;
      next.turn->notify_one();
      return;
    }
    promise = std::move(next.promise);
  }
  promise->finish();
}

bool AsyncLock::isLocked() const {
  std::lock_guard guard(mutex_);
  return locked_;
}

std::size_t AsyncLock::waiterCount() const {
  std::lock_guard guard(mutex_);
  return waiters_.size();
}

} // namespace quirn
