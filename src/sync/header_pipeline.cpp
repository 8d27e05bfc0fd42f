/*
 * Moves work items through two queues: callers append to toBuild_, the building thread turns
 * fetched chunks into rows and passes them to toWrite_, and the writing thread stores them. Spent
 * chunks return through written_ to be freed. One mutex guards the queues, counters and first
 * error, and is released while builds, writes and actions run. An item stays pending from its push
 * until done(), which is what drain() and waitFor() wait on.
 */
#include "sync/header_pipeline.h"

#include <algorithm>

namespace quirn {

// The threads use the mutex, queues and flags as soon as they start; builder_ and writer_ are
// declared after those members and so are initialised last.
HeaderPipeline::HeaderPipeline(int maxBatch)
    : maxBatch_(std::max(maxBatch, 1)), builder_([this] { buildLoop(); }), writer_([this] { writeLoop(); }) {}

HeaderPipeline::~HeaderPipeline() {
  {
    std::lock_guard g(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
  // The builder empties toBuild_ before it sets buildDone_, and the writer leaves only once that
  // flag is set and toWrite_ is empty, so the joins wait for all queued work.
  builder_.join();
  writer_.join();
}

void HeaderPipeline::push(const std::shared_ptr<Sink> &sink, QList<IMAPFetched> chunk) {
  {
    std::lock_guard g(mutex_);
    Item item;
    item.sink = sink;
    item.fetched = std::move(chunk);
    toBuild_.push_back(std::move(item));
    ++pending_;
    ++pendingByFolder_[sink->folder];
  }
  cv_.notify_all();
}

void HeaderPipeline::then(std::function<void()> action, const QString &folder) {
  {
    std::lock_guard g(mutex_);
    Item item;
    item.action = std::move(action);
    item.folder = folder;
    toBuild_.push_back(std::move(item));
    ++pending_;
    if (!folder.isEmpty()) ++pendingByFolder_[folder];
  }
  cv_.notify_all();
}

void HeaderPipeline::afterBuilt(std::function<void()> action) {
  {
    std::lock_guard g(mutex_);
    Item item;
    item.builtAction = std::move(action);
    toBuild_.push_back(std::move(item));
    ++pending_;
  }
  cv_.notify_all();
}

// Taking the error out reports it once and leaves the pipeline usable. Called from an action this
// would never return, since that action is itself still pending.
void HeaderPipeline::drain() {
  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return pending_ == 0; });
    std::swap(error, error_);
  }
  if (error) std::rethrow_exception(error);
}

void HeaderPipeline::settle(const QString &folder) {
  bool pending;
  {
    std::lock_guard g(mutex_);
    pending = pendingByFolder_.value(folder) > 0;
  }
  // This waits for every folder, so a failure from another one can surface here.
  if (pending) drain();
}

void HeaderPipeline::waitFor(const QString &folder) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return pendingByFolder_.value(folder) <= 0; });
}

void HeaderPipeline::fail() {
  std::lock_guard g(mutex_);
  if (!error_) error_ = std::current_exception();
}

void HeaderPipeline::done(const Item &item) {
  std::lock_guard g(mutex_);
  --pending_;
  const QString folder = item.sink ? item.sink->folder : item.folder;
  if (!folder.isEmpty()) {
    auto it = pendingByFolder_.find(folder);
    if (it != pendingByFolder_.end() && --*it <= 0) pendingByFolder_.erase(it);
  }
}

void HeaderPipeline::buildLoop() {
  for (;;) {
    Item item;
    bool took = false;
    std::deque<QList<BuiltChunk>> written;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return closed_ || !toBuild_.empty() || !written_.empty(); });
      written.swap(written_);
      if (toBuild_.empty() && written.empty()) {
        buildDone_ = true;
        break;
      }
      if (!toBuild_.empty()) {
        item = std::move(toBuild_.front());
        toBuild_.pop_front();
        took = true;
      }
    }
    // Freed here, where they were allocated: on the writer the same frees
    // took a fifth to a third of each write, racing this thread for the
    // allocator's lock.
    written.clear();
    if (!took) continue;
    if (item.builtAction) {
      try {
        item.builtAction();
      } catch (...) {
      }
      done(item);
      cv_.notify_all();
      continue;
    }
    if (item.sink) {
      try {
        item.built = item.sink->build(item.fetched);
      } catch (...) {
        // The item still goes on to the writer, which skips its rows but brings its pending counts
        // down in order.
        item.unbuilt = true;
        fail();
      }
      item.fetched.clear();
    }
    {
      std::lock_guard g(mutex_);
      toWrite_.push_back(std::move(item));
    }
    cv_.notify_all();
  }
  cv_.notify_all();
}

void HeaderPipeline::writeLoop() {
  for (;;) {
    QList<Item> batch;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return buildDone_ || !toWrite_.empty(); });
      if (toWrite_.empty()) return;
      // With maxBatch_ at 4, six ready chunks of one sink leave as four and then two; an action
      // has no sink, so it travels alone.
      batch.push_back(std::move(toWrite_.front()));
      toWrite_.pop_front();
      // Consecutive chunks of the same folder that are ready go together.
      while (batch.first().sink && !toWrite_.empty() && batch.size() < maxBatch_ &&
             toWrite_.front().sink == batch.first().sink) {
        batch.push_back(std::move(toWrite_.front()));
        toWrite_.pop_front();
      }
    }
    QList<BuiltChunk> chunks;
    try {
      if (batch.first().action) {
        batch.first().action();
      } else {
        chunks.reserve(batch.size());
        for (Item &i : batch)
          if (!i.unbuilt) chunks.push_back(std::move(i.built));
        if (!chunks.isEmpty()) batch.first().sink->write(chunks);
      }
    } catch (...) {
      fail();
    }
    if (!chunks.isEmpty()) {
      std::lock_guard g(mutex_);
      // Once buildDone_ is set the builder collects nothing more, so the chunks are freed here
      // instead.
      if (!buildDone_) written_.push_back(std::move(chunks));
    }
    // Runs after a failure too; otherwise drain() and waitFor() would wait forever.
    for (const Item &i : batch) done(i);
    batch.clear();
    cv_.notify_all();
  }
}

} // namespace quirn
