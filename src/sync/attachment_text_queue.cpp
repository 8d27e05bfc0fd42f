/*
 * Reads attachment text on one worker thread, so the threads that store bodies need not wait for
 * it. Jobs go from add() through the queue to run(), which calls the extractor and then the
 * delivery function. The queue, its byte count and both flags share one mutex, and one condition
 * wakes producers, the worker and finish() alike.
 */
#include "sync/attachment_text_queue.h"

#include <QThread>

namespace quirn {

namespace {
// Attachments waiting for the extractor, in bytes, before a background pass
// waits for it.
constexpr qint64 kQueuedBytes = 128LL * 1024 * 1024;
}  // namespace

AttachmentTextQueue::AttachmentTextQueue(AttachmentTextExtractor extractor,
                                         std::function<void(const QString &, const QString &)> deliver)
    : extractor_(std::move(extractor)), deliver_(std::move(deliver)) {}

AttachmentTextQueue::~AttachmentTextQueue() {
  stop();
  if (worker_) worker_->wait();
}

void AttachmentTextQueue::add(const QString &messageID, const QString &indexed, const QList<Attachment> &attachments,
                              bool mayWait) {
  Job job{messageID, indexed, {}, 0};
  for (const Attachment &a : attachments) {
    if (a.inline_) continue;
    job.attachments << a;
    job.bytes += a.data.size();
  }
  if (job.attachments.isEmpty()) return;
  std::unique_lock g(mutex_);
  if (stopping_) return;
  // An empty queue admits any size, so a 200 MB message cannot wait for ever; with 100 MB queued,
  // another 40 MB waits.
  if (mayWait)
    changed_.wait(g, [&] { return stopping_ || jobs_.empty() || queuedBytes_ + job.bytes <= kQueuedBytes; });
  if (stopping_) return;
  queuedBytes_ += job.bytes;
  jobs_.push_back(std::move(job));
  // Started on first use: most accounts' passes queue nothing.
  if (!worker_) {
    worker_.reset(QThread::create([this] { run(); }));
    worker_->start();
  }
  changed_.notify_all();
}

void AttachmentTextQueue::finish() {
  std::unique_lock g(mutex_);
  changed_.wait(g, [&] { return stopping_ || (jobs_.empty() && !busy_); });
}

void AttachmentTextQueue::stop() {
  std::lock_guard g(mutex_);
  stopping_ = true;
  jobs_.clear();
  queuedBytes_ = 0;
  changed_.notify_all();
}

void AttachmentTextQueue::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock g(mutex_);
      changed_.wait(g, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      queuedBytes_ -= job.bytes;
      // Set under the same lock as the removal, or finish() could see an empty queue while this
      // message is still unread.
      busy_ = true;
      changed_.notify_all();
    }
    const QString text = extractor_(job.attachments);
    if (!text.isEmpty()) deliver_(job.messageID, job.indexed + text);
    std::lock_guard g(mutex_);
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace quirn
