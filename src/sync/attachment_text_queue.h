#pragma once

#include "model/mail_records.h"
#include "sync/sync_host.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>

class QThread;

namespace quirn {

// Attachment text off the synchronisation threads: bodies are stored at once
// and their attachments read here, one message at a time on one worker; each
// result goes to the message's full-text row through `deliver`.
class AttachmentTextQueue {
public:
  // deliver(messageID, indexed text + attachment text) is called on the
  // worker, only when the attachments gave text.
  AttachmentTextQueue(AttachmentTextExtractor extractor, std::function<void(const QString &, const QString &)> deliver);
  ~AttachmentTextQueue();  // stops and waits for the message being read
  AttachmentTextQueue(const AttachmentTextQueue &) = delete;
  AttachmentTextQueue &operator=(const AttachmentTextQueue &) = delete;

  // Queues one message. With `mayWait`, waits while the queue holds more than
  // its share of attachment bytes (a background body pass); a message being
  // opened never waits.
  void add(const QString &messageID, const QString &indexed, const QList<Attachment> &attachments, bool mayWait);
  // Waits until every queued message has been read.
  void finish();
  // Drops what is queued; the message being read ends within the extractor's limits.
  void stop();

private:
  struct Job {
    QString messageID;
    QString indexed;
    QList<Attachment> attachments;
    qint64 bytes = 0;
  };
  void run();

  AttachmentTextExtractor extractor_;
  std::function<void(const QString &, const QString &)> deliver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  qint64 queuedBytes_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  // A QThread, not a std::thread: the extractor's child process needs the
  // event dispatcher that only a QThread brings.
  std::unique_ptr<QThread> worker_;
};

}  // namespace quirn
