/*
 * Runs posted jobs one at a time, in order, on a single thread that lives as long as the object.
 */
#include "sync/connection_worker.h"

namespace quirn {

ConnectionWorker::ConnectionWorker() : thread_([this] { run(); }) {}

ConnectionWorker::~ConnectionWorker() {
  {
    std::lock_guard g(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ConnectionWorker::post(std::function<void()> job) {
  {
    std::lock_guard g(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

void ConnectionWorker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      // An empty queue here means quit_ is set; jobs still queued run first, so their callers get
      // an answer.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

} // namespace quirn
