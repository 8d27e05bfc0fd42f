#include "sync/connection_worker.h"

namespace quirn {

ConnectionWorker::ConnectionWorker() : m_thread([this] { run(); }) {}

ConnectionWorker::~ConnectionWorker() {
  {
    std::lock_guard g(m_mutex);
    m_quit = true;
  }
  m_cv.notify_all();
  m_thread.join();
}

void ConnectionWorker::post(std::function<void()> job) {
  {
    std::lock_guard g(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_cv.notify_all();
}

void ConnectionWorker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [&] { return m_quit || !m_jobs.empty(); });
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

} // namespace quirn
