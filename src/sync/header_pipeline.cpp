#include "sync/header_pipeline.h"

#include <algorithm>

namespace quirn {

HeaderPipeline::HeaderPipeline(int maxBatch)
    : m_maxBatch(std::max(maxBatch, 1)), m_builder([this] { buildLoop(); }), m_writer([this] { writeLoop(); }) {}

HeaderPipeline::~HeaderPipeline() {
  {
    std::lock_guard g(m_mutex);
    m_closed = true;
  }
  m_cv.notify_all();
  m_builder.join();
  m_writer.join();
}

void HeaderPipeline::push(const std::shared_ptr<Sink> &sink, QList<IMAPFetched> chunk) {
  {
    std::lock_guard g(m_mutex);
    Item item;
    item.sink = sink;
    item.fetched = std::move(chunk);
    m_toBuild.push_back(std::move(item));
    ++m_pending;
    ++m_pendingByFolder[sink->folder];
  }
  m_cv.notify_all();
}

void HeaderPipeline::then(std::function<void()> action, const QString &folder) {
  {
    std::lock_guard g(m_mutex);
    Item item;
    item.action = std::move(action);
    item.folder = folder;
    m_toBuild.push_back(std::move(item));
    ++m_pending;
    if (!folder.isEmpty()) ++m_pendingByFolder[folder];
  }
  m_cv.notify_all();
}

void HeaderPipeline::drain() {
  std::exception_ptr error;
  {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_pending == 0; });
    std::swap(error, m_error);
  }
  if (error) std::rethrow_exception(error);
}

void HeaderPipeline::settle(const QString &folder) {
  bool pending;
  {
    std::lock_guard g(m_mutex);
    pending = m_pendingByFolder.value(folder) > 0;
  }
  if (pending) drain();
}

void HeaderPipeline::waitFor(const QString &folder) {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [&] { return m_pendingByFolder.value(folder) <= 0; });
}

void HeaderPipeline::fail() {
  std::lock_guard g(m_mutex);
  if (!m_error) m_error = std::current_exception();
}

void HeaderPipeline::done(const Item &item) {
  std::lock_guard g(m_mutex);
  --m_pending;
  const QString folder = item.sink ? item.sink->folder : item.folder;
  if (!folder.isEmpty()) {
    auto it = m_pendingByFolder.find(folder);
    if (it != m_pendingByFolder.end() && --*it <= 0) m_pendingByFolder.erase(it);
  }
}

void HeaderPipeline::buildLoop() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [&] { return m_closed || !m_toBuild.empty(); });
      if (m_toBuild.empty()) {
        m_buildDone = true;
        break;
      }
      item = std::move(m_toBuild.front());
      m_toBuild.pop_front();
    }
    if (item.sink) {
      try {
        item.built = item.sink->build(item.fetched);
      } catch (...) {
        item.unbuilt = true;
        fail();
      }
      item.fetched.clear();
    }
    {
      std::lock_guard g(m_mutex);
      m_toWrite.push_back(std::move(item));
    }
    m_cv.notify_all();
  }
  m_cv.notify_all();
}

void HeaderPipeline::writeLoop() {
  for (;;) {
    QList<Item> batch;
    {
      std::unique_lock lock(m_mutex);
      m_cv.wait(lock, [&] { return m_buildDone || !m_toWrite.empty(); });
      if (m_toWrite.empty()) return;
      batch.push_back(std::move(m_toWrite.front()));
      m_toWrite.pop_front();
      // Consecutive chunks of the same folder that are ready go together.
      while (batch.first().sink && !m_toWrite.empty() && batch.size() < m_maxBatch &&
             m_toWrite.front().sink == batch.first().sink) {
        batch.push_back(std::move(m_toWrite.front()));
        m_toWrite.pop_front();
      }
    }
    try {
      if (batch.first().action) {
        batch.first().action();
      } else {
        QList<BuiltChunk> chunks;
        chunks.reserve(batch.size());
        for (Item &i : batch)
          if (!i.unbuilt) chunks.push_back(std::move(i.built));
        if (!chunks.isEmpty()) batch.first().sink->write(chunks);
      }
    } catch (...) {
      fail();
    }
    for (const Item &i : batch) done(i);
    m_cv.notify_all();
  }
}

} // namespace quirn
