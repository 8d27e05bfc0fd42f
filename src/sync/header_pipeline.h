#pragma once

#include "model/mail_records.h"
#include "store/mail_store.h"
#include "sync/imap_session.h"

#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quirn {

// Header chunks the store may take in one transaction when they queued up.
inline constexpr int kHeaderChunksPerWrite = 4;

// The contacts of a folder's new messages, counted as the statements one by
// one would leave each row (counts add up, the latest non-empty name and the
// latest date win) and written as one statement per address: the sender
// for the inbox, the To and Cc recipients for the sent folder, nothing else.
class ContactTally {
public:
  void add(const QList<MailMessage> &messages, FolderRole role);
  void write(MailStore &store);

private:
  QHash<QString, qsizetype> index_;
  QList<MailStore::ContactCount> rows_;
};

// One fetched chunk of headers made into rows, with the rows' bound values.
struct BuiltChunk {
  QList<MailMessage> messages;
  MailStore::EncodedMessages rows;
};

// The stages behind header fetches: while the caller fetches the next chunk
// (or goes on to the next folder), one thread builds and classifies the
// chunks already fetched and another writes the built ones to the store, in
// the order they were pushed. The server's time, the parsing and the store's
// time overlap; writes never interleave. Chunks of one folder that queued up
// behind a slow write are handed over together (at most `maxBatch`), so the
// store takes them in one transaction and catches up. A sink's write leaves
// what it wrote in the chunks it was given: they are freed on the building
// thread, where they were made, so that the writer spends no time on them.
class HeaderPipeline {
public:
  // How one folder's chunks are built and written.
  struct Sink {
    QString folder;
    std::function<BuiltChunk(const QList<IMAPFetched> &)> build;
    std::function<void(QList<BuiltChunk> &)> write;
  };

  explicit HeaderPipeline(int maxBatch);
  // Finishes what was pushed; a failure is dropped here.
  ~HeaderPipeline();
  HeaderPipeline(const HeaderPipeline &) = delete;
  HeaderPipeline &operator=(const HeaderPipeline &) = delete;

  void push(const std::shared_ptr<Sink> &sink, QList<IMAPFetched> chunk);
  // Runs `action` on the writing thread once everything pushed before it is
  // written. An action that writes a folder's state names that folder, so
  // waiting for the folder waits for it too.
  void then(std::function<void()> action, const QString &folder = {});
  // Runs `action` on the building thread once everything pushed before it is
  // built, while the writes may still be behind; its failure is ignored.
  void afterBuilt(std::function<void()> action);
  // Waits until everything pushed so far is done; rethrows the first failure
  // of a build, a write or an action.
  void drain();
  // drain(), when something of this folder is still on its way.
  void settle(const QString &folder);
  // Waits until nothing of this folder is on its way; failures stay for the
  // pipeline's owner to see in drain().
  void waitFor(const QString &folder);

private:
  struct Item {
    std::shared_ptr<Sink> sink;
    QList<IMAPFetched> fetched;
    BuiltChunk built;
    bool unbuilt = false;  // its build failed: nothing to write
    std::function<void()> action;
    std::function<void()> builtAction;
    QString folder;  // of an action that writes a folder's state
  };

  void buildLoop();
  void writeLoop();
  void fail();
  void done(const Item &item);

  const int maxBatch_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> toBuild_;
  std::deque<Item> toWrite_;
  std::deque<QList<BuiltChunk>> written_;  // for the building thread to free
  qsizetype pending_ = 0;
  QHash<QString, qsizetype> pendingByFolder_;
  bool closed_ = false;
  bool buildDone_ = false;
  std::exception_ptr error_;
  std::thread builder_;
  std::thread writer_;
};

} // namespace quirn
