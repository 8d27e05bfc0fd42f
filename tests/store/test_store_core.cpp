#include "store/mail_store.h"

#include "support/store_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace quirn;
using namespace quirn::test;
using Value = MailStore::Value;

namespace {

mode_t modeOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(StoreOpen, MissingFolderFailsAndEveryCallFailsQuietly) {
  const qsizetype mark = logMark();
  MailStore store(freshDir("missing-folder") + "/no/such/dir/mail.sqlite");
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(logSince(mark).contains(" store: open failed ")) << logSince(mark).toStdString();
  EXPECT_FALSE(store.run("INSERT INTO kv(key, value) VALUES('a','b')"));
  EXPECT_TRUE(store.queryIDs("SELECT id FROM messages").isEmpty());
  EXPECT_FALSE(store.message("x"));
}

// A file that is not a database, or a directory in its place, is never
// overwritten, deleted or migrated; the store says so and reports failure.
TEST(StoreOpen, ForeignFileIsLeftUntouched) {
  struct Case {
    const char *name;
    QByteArray content;
  } cases[] = {
      {"text-file", QByteArray("these are my notes, not a database\n").repeated(200)},
      {"zip-header", QByteArray("PK\x03\x04", 4) + QByteArray(5000, '\x7f')},
  };
  for (const auto &c : cases) {
    const QString path = freshDatabasePath(c.name);
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    const qsizetype mark = logMark();
    {
      MailStore store(path);
      EXPECT_FALSE(store.isOpen()) << c.name;
      EXPECT_FALSE(store.run("INSERT INTO kv(key, value) VALUES('a','b')"));
      EXPECT_FALSE(store.upsertMessages(makeMessage("a", "INBOX", 1)));
      store.deleteAccountData("a");
    }
    EXPECT_EQ(readAll(path), c.content) << c.name;
    EXPECT_FALSE(QFile::exists(path + "-wal")) << c.name;
    EXPECT_TRUE(logSince(mark).contains("is not a readable SQLite database")) << logSince(mark).toStdString();
  }
  const QString dirPath = freshDatabasePath("directory");
  ASSERT_TRUE(QDir().mkpath(dirPath));
  const qsizetype mark = logMark();
  MailStore store(dirPath);
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(QFileInfo(dirPath).isDir());
  EXPECT_TRUE(logSince(mark).contains("store: ")) << logSince(mark).toStdString();
}

TEST(StoreOpen, FilesAreOwnerOnly) {
  const QString path = freshDatabasePath("modes");
  {
    MailStore store(path);
    ASSERT_TRUE(store.isOpen());
    ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES('a','b')"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(path + "-wal"), mode_t(0600));
    EXPECT_EQ(modeOf(path + "-shm"), mode_t(0600));
  }
  ::chmod(QFile::encodeName(path).constData(), 0644);
  MailStore again(path);
  EXPECT_EQ(modeOf(path), mode_t(0600));
}

TEST(StoreCore, ErrorsAreLoggedWithTheStatementHead) {
  MailStore store(freshDatabasePath("errors"));
  const QString bad = "INSERT INTO nowhere VALUES(1) -- " + QString(100, 'x');
  struct Case {
    std::function<bool()> call;
    const char *prefix;
  } cases[] = {
      {[&] { return store.run(bad); }, " store: prepare "},
      {[&] { return store.exec(bad); }, " store: "},
      {[&] { return !store.queryIDs(bad).isEmpty(); }, " store: prepare "},
      {[&] { return store.run("INSERT INTO messages(id) VALUES(?)", {"x"}); }, " store: step "},  // NOT NULL
  };
  for (const auto &c : cases) {
    const qsizetype mark = logMark();
    EXPECT_FALSE(c.call());
    const QString logged = logSince(mark);
    EXPECT_TRUE(logged.contains(c.prefix)) << logged.toStdString();
  }
  const qsizetype mark = logMark();
  store.run(bad);
  EXPECT_TRUE(logSince(mark).endsWith(" in " + bad.left(80) + "\n")) << logSince(mark).toStdString();
}

TEST(StoreCore, ValuesBindAndReadBack) {
  MailStore store(freshDatabasePath("values"));
  ASSERT_TRUE(store.exec("CREATE TABLE t(k INTEGER, v)"));
  struct Case {
    Value value;
    const char *type;
  } cases[] = {
      {Value::text(std::nullopt), "null"},  {Value::text(QString("")), "text"},
      {Value::text(QString("zoë")), "text"}, {Value::integer(0), "integer"},
      {Value(true), "integer"},             {Value::real(std::nullopt), "null"},
      {Value::real(1.5), "real"},           {Value::blob(std::nullopt), "null"},
      {Value::blob(QByteArray()), "blob"},  {Value::blob(QByteArray("\0\1", 2)), "blob"},
  };
  int k = 0;
  for (const auto &c : cases) ASSERT_TRUE(store.run("INSERT INTO t(k, v) VALUES(?, ?)", {k++, c.value}));
  k = 0;
  for (const auto &c : cases) {
    const QStringList type = store.queryColumn("SELECT typeof(v) AS t FROM t WHERE k=?", {k}, "t");
    EXPECT_EQ(type, QStringList{c.type}) << k;
    ++k;
  }
  const auto blobs = store.query<std::optional<QByteArray>>(
      "SELECT v FROM t WHERE k IN (7, 8, 9) ORDER BY k", {}, [](const MailStore::Row &r) { return std::optional(r.data("v")); });
  ASSERT_EQ(blobs.size(), 3);
  EXPECT_FALSE(blobs[0]);
  ASSERT_TRUE(blobs[1]);
  EXPECT_TRUE(blobs[1]->isEmpty());
  EXPECT_EQ(*blobs[2], QByteArray("\0\1", 2));
  EXPECT_EQ(store.queryColumn("SELECT v FROM t WHERE k=2", {}, "v"), QStringList{QString::fromUtf8("zoë")});
}

TEST(StoreCore, RowAccessAndMappers) {
  MailStore store(freshDatabasePath("rows"));
  struct Seen {
    std::optional<QString> missingText, nullText;
    qint64 missingInt, nullInt, later;
    std::optional<double> missingReal;
  };
  const auto rows = store.query<Seen>("SELECT NULL AS n, 1 AS dup, 2 AS dup", {}, [](const MailStore::Row &r) {
    return std::optional(Seen{r.string("nope"), r.string("n"), r.int64("nope"), r.int64("n"), r.int64("dup"), r.real("nope")});
  });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_FALSE(rows[0].missingText);
  EXPECT_FALSE(rows[0].nullText);
  EXPECT_EQ(rows[0].missingInt, 0);
  EXPECT_EQ(rows[0].nullInt, 0);
  EXPECT_EQ(rows[0].later, 2);  // the later of two same-named columns wins
  EXPECT_FALSE(rows[0].missingReal);
  const auto odd = store.query<qint64>("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<6) SELECT x FROM c",
                                       {}, [](const MailStore::Row &r) -> std::optional<qint64> {
                                         const qint64 x = r.int64("x");
                                         if (x % 2 == 0) return std::nullopt;
                                         return x;
                                       });
  EXPECT_EQ(odd, (QList<qint64>{1, 3, 5}));
  EXPECT_TRUE(store.queryIDs("").isEmpty());
  ASSERT_TRUE(store.run("INSERT INTO labels(name, color) VALUES('Work', NULL)"));
  EXPECT_EQ(store.queryLabels("SELECT * FROM labels ORDER BY name"), (QList<MailLabel>{{"Work", "#888888"}}));
}

// Reads stay prepared between calls: the same statement read again, read
// from inside its own rows, stopped early, or after a write, a schema change
// and more than the kept number of other statements gives what a new
// statement gives, and no read is left open.
TEST(StoreCore, KeptReadsAnswerAsNewOnes) {
  MailStore store(freshDatabasePath("kept-reads"));
  ASSERT_TRUE(store.exec("CREATE TABLE t(x INTEGER)"));
  for (int x = 1; x <= 5; ++x) ASSERT_TRUE(store.run("INSERT INTO t(x) VALUES(?)", {x}));
  const QString sql = "SELECT x FROM t WHERE x > ? ORDER BY x";
  const auto all = [&](qint64 above) { return store.queryInt64s(sql, {above}); };
  struct Case {
    const char *name;
    std::function<void()> between;
    QList<qint64> above2;
  };
  const QList<Case> cases{
      {"read again", [] {}, {3, 4, 5}},
      {"stopped after its first row",
       [&] { store.queryRowsWhile(sql, {0}, [](const MailStore::Row &) { return false; }); }, {3, 4, 5}},
      {"read from inside its own rows",
       [&] {
         QList<QList<qint64>> inner;
         store.queryRows(sql, {3}, [&](const MailStore::Row &) { inner << all(4); });
         EXPECT_EQ(inner, (QList<QList<qint64>>{{5}, {5}}));
       },
       {3, 4, 5}},
      {"a row written", [&] { ASSERT_TRUE(store.run("INSERT INTO t(x) VALUES(6)")); }, {3, 4, 5, 6}},
      {"a column added", [&] { ASSERT_TRUE(store.exec("ALTER TABLE t ADD COLUMN y TEXT")); }, {3, 4, 5, 6}},
      {"more other reads than are kept",
       [&] {
         for (int i = 0; i < 100; ++i) store.queryInt64s(QString("SELECT %1").arg(i));
       },
       {3, 4, 5, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.between();
    EXPECT_EQ(all(2), c.above2);
    EXPECT_FALSE(store.inTransaction());
  }
  // No read is left open on the connection: it sees what another one writes.
  MailStore other(store.path());
  EXPECT_TRUE(other.run("INSERT INTO t(x) VALUES(7)"));
  EXPECT_EQ(all(6), (QList<qint64>{7}));
}

TEST(StoreCore, LockIsRecursiveAndExcludesOtherThreads) {
  MailStore store(freshDatabasePath("locking"));
  std::atomic<bool> otherDone{false};
  std::thread other;
  {
    MailStore::Transaction t(store);
    ASSERT_TRUE(t.began());
    ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES('inside', '1')"));
    EXPECT_EQ(store.kvValue("inside"), QString("1"));  // nested use from the holding thread
    other = std::thread([&] {
      store.run("INSERT INTO kv(key, value) VALUES('other', '1')");
      otherDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(otherDone.load());  // blocked on the lock until the transaction ends
    EXPECT_FALSE(store.kvValue("other"));
    EXPECT_TRUE(t.commit());
  }
  other.join();
  EXPECT_EQ(store.kvValue("other"), QString("1"));
}

// A COMMIT that fails must not leave the transaction open: it would keep the
// write lock and lock the other program out.
TEST(StoreCore, FailedCommitIsRolledBackAndLogged) {
  const QString path = freshDatabasePath("failed-commit");
  MailStore store(path);
  ASSERT_TRUE(store.exec("PRAGMA foreign_keys=ON"));
  ASSERT_TRUE(store.exec("CREATE TEMP TABLE parent(id INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(store.exec("CREATE TEMP TABLE child(p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
  for (bool raw : {true, false}) {
    const qsizetype mark = logMark();
    if (raw) {
      std::lock_guard g(store.lock());
      ASSERT_TRUE(store.exec("BEGIN IMMEDIATE"));
      store.run("INSERT INTO kv(key, value) VALUES('lost', 'x')");
      store.run("INSERT INTO child(p) VALUES(42)");
      EXPECT_FALSE(store.exec("COMMIT"));
    } else {
      MailStore::Transaction t(store);
      store.run("INSERT INTO kv(key, value) VALUES('lost', 'x')");
      store.run("INSERT INTO child(p) VALUES(42)");
      EXPECT_FALSE(t.commit());
    }
    EXPECT_FALSE(store.inTransaction());
    EXPECT_TRUE(logSince(mark).contains("COMMIT failed, transaction rolled back")) << logSince(mark).toStdString();
    EXPECT_FALSE(store.kvValue("lost"));
    RawDb other(path);
    EXPECT_TRUE(other.exec("BEGIN IMMEDIATE; INSERT OR REPLACE INTO kv(key, value) VALUES('peer', '1'); COMMIT"));
  }
}

TEST(StoreCore, NumbersSplicedIntoSqlReadBackExactly) {
  for (double v : {0.0, 1700000000.0, 1700000000.123456, -86400.5, 1e-7})
    EXPECT_EQ(MailStore::sqlNumber(v).toDouble(), v) << MailStore::sqlNumber(v).toStdString();
  EXPECT_EQ(MailStore::sqlNumber(1700000000.0), "1700000000");
  EXPECT_EQ(MailStore::escapeLike("50%_off\\"), "50\\%\\_off\\\\");
}

// A store that leaves its log on close loses no commit: a later connection
// reads every row from the log, and the next ordinary close folds it in;
// also when the log's flush was begun ahead while writes went on.
TEST(StoreCore, AStoreLeavingItsLogOnCloseKeepsEveryCommit) {
  const struct {
    const char *name;
    int flushAheadAfter;  // the batch after which the flush is begun ahead, or -1
  } cases[] = {
      {"closed as it is", -1},
      {"its log flushed ahead between writes", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = freshDir("kept-log") + "/mail.sqlite";
    {
      MailStore store(path);
      ASSERT_TRUE(store.isOpen());
      store.keepLogOnClose();
      for (int batch = 0; batch < 3; ++batch) {
        MailStore::Transaction t(store);
        for (int i = 0; i < 100; ++i)
          ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES(?, ?)", {QString("k%1-%2").arg(batch).arg(i), "v"}));
        ASSERT_TRUE(t.commit());
        if (batch == c.flushAheadAfter) store.flushLogAhead();
      }
    }
    EXPECT_TRUE(QFile::exists(path + "-wal"));
    EXPECT_EQ(modeOf(path + "-wal"), mode_t(0600));
    {
      RawDb raw(path);
      EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM kv WHERE key LIKE 'k%'"), 300);
    }
    {
      MailStore again(path);
      ASSERT_TRUE(again.isOpen());
      ASSERT_TRUE(again.run("INSERT INTO kv(key, value) VALUES('last', 'row')"));
    }
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    RawDb raw(path);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM kv WHERE key LIKE 'k%' OR key='last'"), 301);
  }
}

// Commits only ask for a checkpoint; a helper connection copies the log back.
// Were the request lost, the database file would stay at its first size
// until the store closed, and the log would grow without end.
TEST(StoreCore, LongWritesAreCheckpointedIntoTheDatabaseFile) {
  const QString path = freshDir("checkpoints") + "/mail.sqlite";
  {
    MailStore store(path);
    ASSERT_TRUE(store.isOpen());
    const qint64 before = QFileInfo(path).size();
    const QString value(6000, QLatin1Char('x'));  // about two pages a row
    for (int batch = 0; batch < 12; ++batch) {
      MailStore::Transaction t(store);
      for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES(?, ?)", {QString("k%1-%2").arg(batch).arg(i), value}));
      ASSERT_TRUE(t.commit());
    }
    bool grew = false;
    for (int i = 0; i < 600 && !grew; ++i) {  // a generous guard against a hang, not a timing
      grew = QFileInfo(path).size() > before + 2'000'000;
      if (!grew) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(grew) << QFileInfo(path).size();
    // Writes go on while (and after) the helper works.
    ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES('last', 'row')"));
  }
  // The last connection to close removes the log; nothing was lost.
  EXPECT_FALSE(QFile::exists(path + "-wal"));
  RawDb raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM kv WHERE key LIKE 'k%'"), 1200);
  EXPECT_EQ(raw.column("SELECT value FROM kv WHERE key='last'"), QStringList{"row"});
}

// A transaction opened while another of the same thread is open joins it:
// its commit waits for the outer one, and its rollback undoes only its own
// writes. Before, the inner BEGIN failed, was logged, and its rollback
// undid nothing.
TEST(StoreCore, ATransactionInsideAnotherIsASavepointOfIt) {
  const QString path = freshDatabasePath("nested-transactions");
  MailStore store(path);
  struct Case {
    const char *name;
    bool innerCommits;
    bool outerCommits;
    QStringList kept;  // the keys stored afterwards
  };
  const Case cases[] = {
      {"both commit", true, true, {"inner", "outer"}},
      {"inner rolls back", false, true, {"outer"}},
      {"outer rolls back", true, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store.run("DELETE FROM kv WHERE key IN ('inner', 'outer')"));
    const qsizetype mark = logMark();
    {
      MailStore::Transaction outer(store);
      ASSERT_TRUE(outer.began());
      ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES('outer', '1')"));
      {
        MailStore::Transaction inner(store);
        EXPECT_TRUE(inner.began());
        ASSERT_TRUE(store.run("INSERT INTO kv(key, value) VALUES('inner', '1')"));
        if (c.innerCommits) {
          EXPECT_TRUE(inner.commit());
        } else {
          inner.rollback();
        }
        EXPECT_TRUE(store.inTransaction()) << "the inner one ended the outer one";
      }
      // Not on the disk before the outer commit.
      RawDb other(path);
      EXPECT_EQ(other.integer("SELECT COUNT(*) FROM kv WHERE key IN ('inner', 'outer')"), 0);
      if (c.outerCommits) {
        EXPECT_TRUE(outer.commit());
      } else {
        outer.rollback();
      }
    }
    EXPECT_FALSE(store.inTransaction());
    QStringList kept;
    for (const char *key : {"inner", "outer"})
      if (store.kvValue(key)) kept << key;
    EXPECT_EQ(kept, c.kept);
    EXPECT_FALSE(logSince(mark).contains("store:")) << logSince(mark).toStdString();
  }
}
