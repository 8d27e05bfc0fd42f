#include "store/mail_store.h"

#include "model/app_folder.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quirn {

namespace {

QString sqlHead(const QString &sql) { return sql.left(80); }

// The statement text of a transaction end, for the failed-COMMIT check.
bool isCommit(const QString &sql) {
  const QString s = sql.trimmed().toUpper();
  return s == QLatin1String("COMMIT") || s == QLatin1String("END") || s == QLatin1String("COMMIT TRANSACTION") ||
         s == QLatin1String("END TRANSACTION") || s == QLatin1String("COMMIT;") || s == QLatin1String("END;");
}

void tightenMode(const QString &file) {
  const QByteArray p = QFile::encodeName(file);
  struct stat st {};
  if (::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077)) ::chmod(p.constData(), 0600);
}

// A statement kept for reuse, or null when it does not prepare.
sqlite3_stmt *prepareKept(sqlite3 *db, const QString &sql) {
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) == SQLITE_OK)
    return stmt;
  sqlite3_finalize(stmt);
  return nullptr;
}

}  // namespace

// ---- Row --------------------------------------------------------------------------

int MailStore::Row::indexOf(const char *column) const {
  return names_.value(QByteArray::fromRawData(column, qstrlen(column)), -1);
}

std::optional<QString> MailStore::Row::string(const char *column) const { return stringAt(indexOf(column)); }

std::optional<QString> MailStore::Row::stringAt(int i) const {
  if (i < 0 || sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
  const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i));
}

qint64 MailStore::Row::int64(const char *column) const { return int64At(indexOf(column)); }

qint64 MailStore::Row::int64At(int i) const {
  if (i < 0 || i >= sqlite3_column_count(stmt_) || sqlite3_column_type(stmt_, i) == SQLITE_NULL) return 0;
  return sqlite3_column_int64(stmt_, i);
}

std::optional<double> MailStore::Row::real(const char *column) const { return realAt(indexOf(column)); }

std::optional<double> MailStore::Row::realAt(int i) const {
  if (i < 0 || sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(stmt_, i);
}

std::optional<QByteArray> MailStore::Row::data(const char *column) const {
  const int i = indexOf(column);
  if (i < 0 || sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
  const void *p = sqlite3_column_blob(stmt_, i);
  const int n = sqlite3_column_bytes(stmt_, i);
  return n > 0 ? QByteArray(static_cast<const char *>(p), n) : QByteArray("");
}

// ---- Transaction ----------------------------------------------------------------------

MailStore::Transaction::Transaction(MailStore &store) : store_(store), hold_(store.lock_) {
  // Inside a caller's transaction (this thread holds the lock), a savepoint:
  // the steps join the caller's commit and can still be undone alone.
  nested_ = store_.inTransaction();
  began_ = store_.exec(nested_ ? QStringLiteral("SAVEPOINT nested") : QStringLiteral("BEGIN IMMEDIATE"));
}

MailStore::Transaction::~Transaction() {
  if (began_ && !finished_) rollback();
}

bool MailStore::Transaction::commit() {
  finished_ = true;
  if (!began_) return false;
  return store_.exec(nested_ ? QStringLiteral("RELEASE nested") : QStringLiteral("COMMIT"));
}

void MailStore::Transaction::rollback() {
  finished_ = true;
  if (began_ && store_.inTransaction())
    store_.exec(nested_ ? QStringLiteral("ROLLBACK TO nested; RELEASE nested") : QStringLiteral("ROLLBACK"));
}

// ---- Checkpoints ----------------------------------------------------------------------

// SQLite's own checkpoint after a commit that left 1000 pages in the log runs
// in that commit, on the writer's thread, and waits for the disk twice. Here
// the commit only asks; a helper copies the log back into the database once
// the writes have paused for a moment (a burst such as a first
// synchronisation is not slowed by disk flushes in its midst), or at once
// when the log has grown large. A passive checkpoint takes no lock that a
// writer or a reader waits for.
class MailStore::Checkpointer {
 public:
  static constexpr int kPages = 1000;
  static constexpr int kMostPages = 8000;
  static constexpr auto kQuiet = std::chrono::milliseconds(250);

  explicit Checkpointer(QString path) : path_(std::move(path)) {}
  ~Checkpointer() {
    {
      std::lock_guard g(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // False when the helper cannot work; the caller checkpoints itself then.
  bool request(int pages) {
    if (broken_) return false;
    {
      std::lock_guard g(mutex_);
      requested_ = true;
      pages_ = pages;
      last_ = std::chrono::steady_clock::now();
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    cv_.notify_all();
    return true;
  }

 private:
  void run() {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      log(QStringLiteral("store: checkpoint connection failed: ") +
          (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("error")));
      sqlite3_close_v2(db);
      broken_ = true;
      return;
    }
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // Its own commits (none are expected) must not checkpoint in turn.
    sqlite3_wal_autocheckpoint(db, 0);
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || requested_; });
      if (stop_) break;
      // Wait for a pause in the writes, unless the log is already large.
      while (!stop_ && pages_ < kMostPages && std::chrono::steady_clock::now() - last_ < kQuiet)
        cv_.wait_until(lock, last_ + kQuiet);
      if (stop_) break;  // closing the last connection checkpoints anyway
      requested_ = false;
      lock.unlock();
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
    lock.unlock();
    sqlite3_close_v2(db);
  }

  const QString path_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool requested_ = false;
  bool stop_ = false;
  int pages_ = 0;
  std::chrono::steady_clock::time_point last_;
  std::atomic<bool> broken_{false};
};

int MailStore::walCommitted(void *store, sqlite3 *db, const char *name, int pages) {
  auto *self = static_cast<MailStore *>(store);
  if (pages < Checkpointer::kPages) return SQLITE_OK;
  if (!self->checkpointer_ || !self->checkpointer_->request(pages))
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

// ---- Life ---------------------------------------------------------------------------

namespace {

// The database file, its log and the folder holding them, on the disk: the
// folder too, since both files may be new to it.
bool flushedToDisk(const QString &path) {
  for (const QString &name : {path, path + QStringLiteral("-wal"), QFileInfo(path).absolutePath()}) {
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return false;
  }
  return true;
}

} // namespace

MailStore &MailStore::shared() {
  // Never destroyed: the connection lives until the process ends.
  static MailStore *store = new MailStore(appSupportDirectory() + QStringLiteral("/mail.sqlite"));
  return *store;
}

MailStore::MailStore(const QString &path, bool readOnly) : path_(path), readOnly_(readOnly) {
  // No allocation statistics: they are never read, and keeping them takes a
  // lock shared by every connection at each of SQLite's allocations (some
  // tens a stored message). Only takes effect before SQLite's first use.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  const QByteArray file = QFile::encodeName(path);
  if (!readOnly) {
    // Create a missing file owner-only ourselves: SQLite would use 0644, and
    // its -wal and -shm files copy the database file's mode.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  const int flags = readOnly ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX)
                             : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
  const int rc = sqlite3_open_v2(file.constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    log(QStringLiteral("store: open failed ") +
        (db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc))));
    return;
  }
  sqlite3_busy_timeout(db_, 4000);
  // SQLite reads the header lazily: make it read now, so a file that is not a
  // database is recognised before anything could touch it.
  sqlite3_stmt *probe = nullptr;
  int prc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
  if (prc == SQLITE_OK) prc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (prc != SQLITE_ROW) {
    log(QStringLiteral("store: ") + path + QStringLiteral(" is not a readable SQLite database (") +
        QString::fromUtf8(sqlite3_errmsg(db_)) + QStringLiteral("); it is left untouched and mail is unavailable"));
    // Keep the handle but make it unable to write: reopen read-only is not
    // needed, since nothing runs against a store that is not open.
    return;
  }
  open_ = true;
  if (!readOnly_) {
    for (const char *suffix : {"", "-wal", "-shm"}) tightenMode(path + QLatin1String(suffix));
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    checkpointer_ = std::make_unique<Checkpointer>(path);
    // Replaces SQLite's checkpoint after commits.
    sqlite3_wal_hook(db_, &MailStore::walCommitted, this);
    migrate();
    for (const char *suffix : {"-wal", "-shm"}) tightenMode(path + QLatin1String(suffix));
    touched_.attach(db_);
  }
}

std::unique_ptr<MailStore> MailStore::openReader() const {
  if (!open_ || path_.isEmpty() || path_.startsWith(QLatin1Char(':')) || !QFileInfo::exists(path_)) return nullptr;
  auto reader = std::make_unique<MailStore>(path_, true);
  if (reader->isOpen()) return reader;
  log(QStringLiteral("store: no read-only connection could be opened beside this one"));
  return nullptr;
}

MailStore::~MailStore() {
  // The shared store is never destroyed; stores made for one job (tools,
  // tests) close their connection here.
  // The helper's connection closes first, so that closing ours (the last)
  // checkpoints and removes the log as before.
  if (logFlush_.joinable()) logFlush_.join();
  checkpointer_.reset();
  if (db_) touched_.unwatch(db_);
  for (sqlite3_stmt *stmt : std::as_const(statements_)) sqlite3_finalize(stmt);
  for (sqlite3_stmt *stmt : std::as_const(readStatements_)) sqlite3_finalize(stmt);
  sqlite3_finalize(upsertStmt_);
  sqlite3_finalize(ftsInsertStmt_);
  sqlite3_finalize(rowidProbeStmt_);
  sqlite3_finalize(dataVersionStmt_);
  if (db_ && open_ && !readOnly_ && keepLog_ && flushedToDisk(path_))
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (db_) sqlite3_close_v2(db_);
}

void MailStore::flushLogAhead() {
  if (!db_ || !open_ || readOnly_ || logFlush_.joinable()) return;
  try {
    logFlush_ = std::thread([log = QFile::encodeName(path_ + QStringLiteral("-wal"))] {
      const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      ::fdatasync(fd);
      ::close(fd);
    });
  } catch (const std::system_error &) {
    // No thread to be had: the close flushes it all.
  }
}

bool MailStore::inTransaction() const {
  return db_ && open_ && sqlite3_get_autocommit(db_) == 0;
}

std::optional<MailStore::ChangeStamp> MailStore::changeStamp() {
  std::lock_guard g(lock_);
  // Rows read inside an open transaction may be rolled back, which moves
  // neither counter.
  if (!open_ || sqlite3_get_autocommit(db_) == 0) return std::nullopt;
  if (!dataVersionStmt_ &&
      (sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersionStmt_, nullptr) !=
           SQLITE_OK ||
       !dataVersionStmt_)) {
    sqlite3_finalize(dataVersionStmt_);
    dataVersionStmt_ = nullptr;
    return std::nullopt;
  }
  std::optional<ChangeStamp> out;
  if (sqlite3_step(dataVersionStmt_) == SQLITE_ROW)
    out = ChangeStamp{sqlite3_column_int64(dataVersionStmt_, 0), sqlite3_total_changes64(db_)};
  sqlite3_reset(dataVersionStmt_);
  return out;
}

// ---- Core ---------------------------------------------------------------------------

void MailStore::logError(const char *prefix, const QString &sql, const QString &message) {
  const QString msg = message.isNull() ? (db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("error"))
                                       : message;
  log(QLatin1String(prefix) + msg + QStringLiteral(" in ") + sqlHead(sql));
}

bool MailStore::exec(const QString &sql) {
  std::lock_guard g(lock_);
  if (!open_) {
    logError("store: ", sql, QStringLiteral("store not open"));
    return false;
  }
  char *err = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    logError("store: ", sql, err ? QString::fromUtf8(err) : QStringLiteral("error"));
    sqlite3_free(err);
    // A COMMIT that fails (busy, I/O, a deferred constraint) leaves the
    // transaction open and the write lock held; the other program would be
    // locked out until this process ends. Roll back instead.
    if (isCommit(sql) && sqlite3_get_autocommit(db_) == 0) {
      char *rerr = nullptr;
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &rerr);
      log(QStringLiteral("store: COMMIT failed, transaction rolled back") +
          (rerr ? QStringLiteral(" (rollback: ") + QString::fromUtf8(rerr) + QLatin1Char(')') : QString()));
      sqlite3_free(rerr);
    }
    return false;
  }
  return true;
}

bool MailStore::bind(sqlite3_stmt *stmt, const QList<Value> &args) {
  int i = 1;
  for (const Value &v : args) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case Value::Kind::text:
        if (v.asText()) {
          const QByteArray u = v.asText()->toUtf8();
          rc = sqlite3_bind_text(stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else {
          rc = sqlite3_bind_null(stmt, i);
        }
        break;
      case Value::Kind::integer: rc = sqlite3_bind_int64(stmt, i, v.asInteger()); break;
      case Value::Kind::real:
        rc = v.asReal() ? sqlite3_bind_double(stmt, i, *v.asReal()) : sqlite3_bind_null(stmt, i);
        break;
      case Value::Kind::blob:
        if (!v.asBlob())
          rc = sqlite3_bind_null(stmt, i);
        else if (v.asBlob()->isEmpty())
          rc = sqlite3_bind_zeroblob(stmt, i, 0);
        else
          rc = sqlite3_bind_blob(stmt, i, v.asBlob()->constData(), int(v.asBlob()->size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return false;
    ++i;
  }
  return true;
}

bool MailStore::run(const QString &sql, const QList<Value> &args) {
  std::lock_guard g(lock_);
  if (!open_) {
    logError("store: prepare ", sql, QStringLiteral("store not open"));
    return false;
  }
  // Statements that return nothing are kept prepared: synchronisation runs
  // the same few thousands of times, and preparing them dominated its cost.
  // Each is reset right after its one step, so it holds no lock between uses.
  sqlite3_stmt *stmt = statements_.value(sql, nullptr);
  if (!stmt) {
    stmt = prepareKept(db_, sql);
    if (!stmt) {
      logError("store: prepare ", sql);
      return false;
    }
    if (statements_.size() >= 64) {
      for (sqlite3_stmt *old : std::as_const(statements_)) sqlite3_finalize(old);
      statements_.clear();
    }
    statements_.insert(sql, stmt);
  }
  const bool bound = bind(stmt, args);
  const int rc = bound ? sqlite3_step(stmt) : SQLITE_MISUSE;
  bool ok = true;
  if (!bound) {
    logError("store: bind ", sql);
    ok = false;
  } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    logError("store: step ", sql);
    ok = false;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return ok;
}

std::optional<qint64> MailStore::runReturningInteger(const QString &sql, const QList<Value> &args) {
  std::lock_guard g(lock_);
  if (!open_) {
    logError("store: prepare ", sql, QStringLiteral("store not open"));
    return std::nullopt;
  }
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
    logError("store: prepare ", sql);
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  if (!bind(stmt, args)) {
    logError("store: bind ", sql);
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  const int rc = sqlite3_step(stmt);
  std::optional<qint64> out;
  if (rc == SQLITE_ROW) {
    out = sqlite3_column_int64(stmt, 0);
    // Finish the statement so that an INSERT ... RETURNING completes.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
  } else if (rc != SQLITE_DONE) {
    logError("store: step ", sql);
  }
  sqlite3_finalize(stmt);
  return out;
}

bool MailStore::queryRows(const QString &sql, const QList<Value> &args, const std::function<void(const Row &)> &each) {
  return queryRowsWhile(sql, args, [&](const Row &r) {
    each(r);
    return true;
  });
}

bool MailStore::queryRowsWhile(const QString &sql, const QList<Value> &args,
                               const std::function<bool(const Row &)> &each) {
  std::lock_guard g(lock_);
  if (!open_) {
    logError("store: prepare ", sql, QStringLiteral("store not open"));
    return false;
  }
  // Reads are kept prepared as well: the list and count statements are long,
  // and preparing one cost as much as running it. A kept statement still in
  // use (a read made from inside its own rows) is not shared: that read gets
  // one of its own.
  sqlite3_stmt *stmt = readStatements_.value(sql, nullptr);
  bool kept = stmt && !sqlite3_stmt_busy(stmt);
  if (!kept) {
    stmt = prepareKept(db_, sql);
    if (!stmt) {
      logError("store: prepare ", sql);
      return false;
    }
    kept = !readStatements_.contains(sql);
    if (kept) {
      if (readStatements_.size() >= kKeptReads) {
        for (auto it = readStatements_.begin(); it != readStatements_.end();) {
          if (sqlite3_stmt_busy(*it)) {
            ++it;
          } else {
            sqlite3_finalize(*it);
            it = readStatements_.erase(it);
          }
        }
      }
      readStatements_.insert(sql, stmt);
    }
  }
  // Reset however the rows end (a throwing reader too), so that no read
  // stays open on the connection.
  struct Release {
    sqlite3_stmt *stmt;
    bool kept;
    ~Release() {
      if (kept) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
      } else {
        sqlite3_finalize(stmt);
      }
    }
  } release{stmt, kept};
  if (!bind(stmt, args)) {
    logError("store: bind ", sql);
    return false;
  }
  // The store's lock already keeps other threads off the connection. Holding
  // SQLite's own connection mutex across the rows too lets each step and
  // column read below re-enter it instead of taking it anew, several times a
  // row.
  struct Hold {
    sqlite3_mutex *m;
    explicit Hold(sqlite3_mutex *m) : m(m) { sqlite3_mutex_enter(m); }
    ~Hold() { sqlite3_mutex_leave(m); }
  } hold{sqlite3_db_mutex(db_)};
  QHash<QByteArray, int> names;
  const int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) names.insert(QByteArray(sqlite3_column_name(stmt, i)), i);  // later column wins
  const Row row(stmt, names);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    if (!each(row)) break;
  return true;
}

// ---- Mappers ---------------------------------------------------------------------------

QStringList MailStore::queryColumn(const QString &sql, const QList<Value> &args, const char *column) {
  return query<QString>(sql, args, [&](const Row &r) { return r.string(column); });
}

QStringList MailStore::queryIDs(const QString &sql, const QList<Value> &args) {
  return query<QString>(sql, args, [](const Row &r) { return std::optional(r.string("id").value_or(QString(""))); });
}

QList<qint64> MailStore::queryInt64s(const QString &sql, const QList<Value> &args) {
  return query<qint64>(sql, args, [](const Row &r) { return std::optional(r.int64At(0)); });
}

QList<qint64> MailStore::queryUIDs(const QString &sql, const QList<Value> &args) {
  return query<qint64>(sql, args, [](const Row &r) { return std::optional(r.int64("uid")); });
}

QList<MailFolder> MailStore::queryFolders(const QString &sql, const QList<Value> &args) {
  return query<MailFolder>(sql, args, [](const Row &r) { return std::optional(decodeFolder(r)); });
}

QList<MailLabel> MailStore::queryLabels(const QString &sql, const QList<Value> &args) {
  return query<MailLabel>(sql, args, [](const Row &r) {
    return std::optional(MailLabel{r.string("name").value_or(QString("")), r.string("color").value_or("#888888")});
  });
}

QList<QPair<std::optional<QString>, QString>> MailStore::addressPairs(const QString &sql, const QList<Value> &args) {
  using P = QPair<std::optional<QString>, QString>;
  return query<P>(sql, args,
                  [](const Row &r) { return std::optional(P(r.string("name"), r.string("addr").value_or(QString("")))); });
}

QList<QVariantMap> MailStore::querySenderRules(const QString &sql, const QList<Value> &args) {
  return query<QVariantMap>(sql, args, [](const Row &r) {
    return std::optional(QVariantMap{{QStringLiteral("addr"), r.string("addr").value_or(QString(""))},
                                     {QStringLiteral("category"), r.int64("category")}});
  });
}

QList<QVariantMap> MailStore::querySnoozes(const QString &sql, const QList<Value> &args) {
  return query<QVariantMap>(sql, args, [](const Row &r) {
    // Literal keys and columns by place (every caller selects message_id,
    // snooze_until): thousands of rows each looked both up by name.
    return std::optional(QVariantMap{{QStringLiteral("mid"), r.stringAt(0).value_or(QString(""))},
                                     {QStringLiteral("until"), r.realAt(1).value_or(0.0)}});
  });
}

QList<std::tuple<QString, QString, QString>> MailStore::queryReminders(const QString &sql, const QList<Value> &args) {
  using T = std::tuple<QString, QString, QString>;
  return query<T>(sql, args, [](const Row &r) {
    return std::optional(T(r.string("message_id").value_or(QString("")), r.string("subject").value_or(QString("")),
                           r.string("to_summary").value_or(QString(""))));
  });
}

QList<MCPRequest> MailStore::queryMCPRequests(const QString &sql, const QList<Value> &args) {
  return query<MCPRequest>(sql, args, [](const Row &r) { return std::optional(decodeMCPRequest(r)); });
}

QString MailStore::sqlNumber(double v) {
  if (!std::isfinite(v)) return QStringLiteral("0");
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString MailStore::escapeLike(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

size_t qHash(const MailStore::FileItem &f, size_t seed) {
  return qHashMulti(seed, f.messageID, f.name, f.from, f.subject, f.date.toMSecsSinceEpoch());
}

size_t qHash(const MailStore::SenderStat &s, size_t seed) {
  return qHashMulti(seed, s.email, s.name ? *s.name : QString(), s.count, s.unread, s.bulk, s.canUnsubscribe,
                    s.last.toMSecsSinceEpoch());
}

}  // namespace quirn
