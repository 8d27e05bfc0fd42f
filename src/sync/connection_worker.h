#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace quirn {

// One thread that owns one mail connection and runs its jobs in order. A
// socket is used only on the thread that made it, so every job of that
// connection, whoever asks for it, runs here while the caller waits.
class ConnectionWorker {
public:
  ConnectionWorker();
  ~ConnectionWorker();  // finishes the queued jobs, then ends the thread
  ConnectionWorker(const ConnectionWorker &) = delete;
  ConnectionWorker &operator=(const ConnectionWorker &) = delete;

  // Runs fn on the worker thread and returns its value or rethrows its error.
  template <class F>
  auto call(F &&fn) -> decltype(fn()) {
    using T = decltype(fn());
    if (std::this_thread::get_id() == thread_.get_id()) return fn();
    std::packaged_task<T()> task(std::forward<F>(fn));
    std::future<T> result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }

private:
  void post(std::function<void()> job);
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::thread thread_;
};

} // namespace quirn
