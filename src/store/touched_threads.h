#pragma once
// The conversations of the rows written through one connection, in order, so
// that a page of conversations kept from an earlier read can re-read only the
// conversations touched since instead of the whole page.

#include <QSet>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_value;

namespace quirn {

class TouchedThreads {
 public:
  // Makes the writes to `messages` on `db` noted from the first mark on,
  // through SQLite's pre-update hook, which sees every row an INSERT, UPDATE
  // or DELETE changes, with its old and new values. The hook goes in only at
  // that mark: a connection nobody asks about (the sync tool's, the MCP
  // server's) pays nothing for each row it writes.
  // False when the table has no thread column: nothing is then known.
  bool attach(sqlite3 *db);
  void unwatch(sqlite3 *db);
  // Whether writes are being noted: a mark has been taken on an attached
  // connection.
  bool watching() const;

  // Tells this journal from any other, also one made later at the same
  // address.
  quint64 id() const { return id_; }
  // A point in the journal to ask `since` about later. Every write after it
  // is noted, also the first time, when the hook goes in.
  qint64 mark();

  struct Since {
    QSet<QString> threads;
    // A row without a thread id (or with an empty one) was written.
    bool nullThread = false;
  };
  // The conversations of the rows written since `mark`, old and new thread
  // ids of a changed row alike; nullopt when that cannot be told: nothing is
  // watched, the journal no longer reaches back that far, or a temporary
  // table was written (the hidden rows live in one).
  std::optional<Since> since(qint64 mark) const;

 private:
  static void preUpdate(void *self, sqlite3 *db, int op, const char *database, const char *table, long long,
                        long long);
  void note(sqlite3_value *thread);
  void noteUnknown();

  struct Entry {
    qint64 at;
    std::optional<QString> thread;
  };
  static constexpr size_t kKept = 4096;
  static inline std::atomic<quint64> made_{0};
  const quint64 id_ = ++made_;
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  qint64 next_ = 0;
  qint64 keptFrom_ = 0;    // entries before this were dropped
  qint64 unknownAt_ = -1;  // the last change that names no conversation
  qint64 markedAt_ = 0;    // entries from here on may be merged
  sqlite3 *db_ = nullptr;
  int threadColumn_ = -1;
  bool watching_ = false;
};

}  // namespace quirn
