#include "store/touched_threads.h"

// The hook's declarations are behind this switch; the system's SQLite is
// built with it.
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK
#endif
#include <sqlite3.h>

#include <cstring>

namespace quirn {

bool TouchedThreads::attach(sqlite3 *db) {
  int column = -1;
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT cid FROM pragma_table_info('messages') WHERE name='thread_id'", -1, &stmt,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    column = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  std::lock_guard g(mutex_);
  db_ = column >= 0 ? db : nullptr;
  threadColumn_ = column;
  return column >= 0;
}

void TouchedThreads::unwatch(sqlite3 *db) {
  sqlite3_preupdate_hook(db, nullptr, nullptr);
  std::lock_guard g(mutex_);
  db_ = nullptr;
  watching_ = false;
}

bool TouchedThreads::watching() const {
  std::lock_guard g(mutex_);
  return watching_;
}

qint64 TouchedThreads::mark() {
  sqlite3 *db = nullptr;
  {
    std::lock_guard g(mutex_);
    if (watching_ || !db_) {
      markedAt_ = next_;
      return next_;
    }
    db = db_;
  }
  // Not under mutex_: setting the hook waits for the connection's own mutex,
  // which a writer holds while its hook waits for mutex_.
  sqlite3_preupdate_hook(db, &TouchedThreads::preUpdate, this);
  std::lock_guard g(mutex_);
  if (!watching_) {
    // Whatever was written before is unknown to anyone who asks; a write the
    // hook saw before this point is older than the mark.
    watching_ = true;
    keptFrom_ = next_;
    entries_.clear();
  }
  markedAt_ = next_;
  return next_;
}

std::optional<TouchedThreads::Since> TouchedThreads::since(qint64 mark) const {
  std::lock_guard g(mutex_);
  if (!watching_ || mark < keptFrom_ || unknownAt_ >= mark) return std::nullopt;
  Since out;
  for (auto it = entries_.rbegin(); it != entries_.rend() && it->at >= mark; ++it) {
    if (!it->thread || it->thread->isEmpty())
      out.nullThread = true;
    else
      out.threads.insert(*it->thread);
  }
  return out;
}

void TouchedThreads::preUpdate(void *self, sqlite3 *db, int op, const char *database, const char *table, long long,
                               long long) {
  auto *t = static_cast<TouchedThreads *>(self);
  if (std::strcmp(database, "main") != 0) {
    // The pages read the temporary table of hidden rows; other temporary
    // tables are rare enough to be treated alike.
    if (std::strcmp(database, "temp") == 0) t->noteUnknown();
    return;
  }
  if (sqlite3_stricmp(table, "messages") != 0) return;
  sqlite3_value *v = nullptr;
  if (op == SQLITE_DELETE || op == SQLITE_UPDATE) {
    if (sqlite3_preupdate_old(db, t->threadColumn_, &v) != SQLITE_OK) return t->noteUnknown();
    t->note(v);
  }
  if (op == SQLITE_INSERT || op == SQLITE_UPDATE) {
    if (sqlite3_preupdate_new(db, t->threadColumn_, &v) != SQLITE_OK) return t->noteUnknown();
    t->note(v);
  }
}

void TouchedThreads::note(sqlite3_value *thread) {
  std::optional<QString> id;
  if (sqlite3_value_type(thread) != SQLITE_NULL) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(thread));
    id = QString::fromUtf8(text, sqlite3_value_bytes(thread));
  }
  std::lock_guard g(mutex_);
  // A batch of rows of one conversation takes one entry, unless someone
  // took a mark in between.
  if (!entries_.empty() && entries_.back().at >= markedAt_ && entries_.back().thread == id) return;
  entries_.push_back({next_++, std::move(id)});
  if (entries_.size() > kKept) {
    entries_.pop_front();
    keptFrom_ = entries_.front().at;
  }
}

void TouchedThreads::noteUnknown() {
  std::lock_guard g(mutex_);
  unknownAt_ = next_++;
}

}  // namespace quirn
