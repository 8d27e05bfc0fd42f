// Two processes on one file, and a writer killed in the middle of a chunk.
#include "store/mail_store.h"

#include "support/store_fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace quirn;
using namespace quirn::test;

namespace {

// Holds the write lock of the file for the given seconds.
const char *kHolder = R"py(
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
c.execute('BEGIN IMMEDIATE')
c.execute("INSERT OR REPLACE INTO kv(key, value) VALUES('peer', 'was here')")
print('locked', flush=True)
time.sleep(float(sys.argv[2]))
c.execute('COMMIT')
print('released', flush=True)
)py";

// Reads the program's output line by line and drops the lines before the match, so calls must ask
// for lines in the order the program prints them. Buffered lines are read before the state is
// looked at, which still finds the output of a program that has just ended. The 30 seconds count
// for each wait, not for the whole call.
bool waitForLine(QProcess &p, const QByteArray &prefix, QByteArray *line = nullptr) {
  for (;;) {
    while (p.canReadLine()) {
      const QByteArray l = p.readLine().trimmed();
      if (l.startsWith(prefix)) {
        if (line) *line = l;
        return true;
      }
    }
    if (p.state() == QProcess::NotRunning) return false;
    if (!p.waitForReadyRead(30000)) return false;
  }
}

QString writerProgram() { return binaryDir() + "/tools/quirn-store-writer"; }

}  // namespace

TEST(TwoProcesses, OurWriteWaitsForTheOtherProgramOrFailsCleanly) {
  const QString path = freshDatabasePath("two-processes");
  MailStore store(path);
  ASSERT_TRUE(store.isOpen());
  // The two hold times lie on either side of the time the store waits for a lock: 2 seconds are
  // waited out, 6 are not.
  struct Case {
    const char *holdSeconds;
    bool succeeds;
  } cases[] = {{"2", true}, {"6", false}};
  for (const auto &c : cases) {
    QProcess holder;
    holder.start(kPython, {"-c", kHolder, path, c.holdSeconds});
    ASSERT_TRUE(waitForLine(holder, "locked")) << holder.readAllStandardError().constData();
    // Marked once the other program holds the lock, so the log read below starts at our own write.
    const qsizetype mark = logMark();
    const bool wrote = store.run("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)", {"ours", c.holdSeconds});
    EXPECT_EQ(wrote, c.succeeds) << c.holdSeconds;
    if (c.succeeds) {
      // The holder writes this row inside its open transaction, so in the first round it shows
      // only after that commit.
      EXPECT_EQ(store.kvValue("peer"), QString("was here"));  // we waited for the other commit
    } else {
      EXPECT_TRUE(logSince(mark).contains(" store: step database is locked in INSERT OR REPLACE INTO kv"))
          << logSince(mark).toStdString();
    }
    // A write that gave up returns while the lock is still held. The line is printed after COMMIT,
    // so the next write meets no lock.
    ASSERT_TRUE(waitForLine(holder, "released"));
    holder.waitForFinished();
    // The program goes on: the next write succeeds.
    EXPECT_TRUE(store.run("INSERT OR REPLACE INTO kv(key, value) VALUES('after', ?)", {c.holdSeconds}));
    EXPECT_FALSE(store.inTransaction());
  }
}

namespace {

// Row count and highest uid must both be chunks times chunkSize, for instance 4 * 150 = 600, so a
// message lost in the middle shows as well as half a chunk at the end.
void expectIntactWithChunks(const QString &path, qint64 chunks, qint64 chunkSize) {
  RawDb raw(path);
  EXPECT_EQ(raw.column("PRAGMA integrity_check"), QStringList{"ok"});
  EXPECT_TRUE(raw.exec("INSERT INTO fts(fts) VALUES('integrity-check')"));
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM messages"), chunks * chunkSize);
  EXPECT_EQ(raw.integer("SELECT COALESCE(MAX(uid), 0) FROM messages"), chunks * chunkSize);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts"), chunks * chunkSize);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM fts JOIN messages m ON m.rowid = fts.rowid AND m.id = fts.id"),
            chunks * chunkSize);
  MailStore store(path);
  EXPECT_TRUE(store.isOpen());
  // The limit lies above the 400 * 150 = 60,000 messages of the longest run here, so it cuts no
  // match.
  EXPECT_EQ(store.search("quarterly", 100000).size(), chunks * chunkSize);
}

}  // namespace

TEST(CrashSafety, KilledMidChunkLeavesExactlyTheCommittedChunks) {
  const QString path = freshDatabasePath("killed-mid-chunk");
  QProcess writer;
  writer.start(writerProgram(), {"--db", path, "--chunks", "10", "--chunk-size", "150", "--stall-chunk", "4"});
  // The writer says this halfway through a chunk, with four whole chunks committed before it.
  ASSERT_TRUE(waitForLine(writer, "mid 4")) << writer.readAllStandardError().constData();
  writer.kill();  // SIGKILL
  writer.waitForFinished();
  expectIntactWithChunks(path, 4, 150);
}

TEST(CrashSafety, KilledWhileWritingAtFullSpeed) {
  for (int round = 0; round < 3; ++round) {
    const QString path = freshDatabasePath(QString("killed-at-speed-%1").arg(round));
    QProcess writer;
    writer.start(writerProgram(), {"--db", path, "--chunks", "400", "--chunk-size", "150"});
    QByteArray line;
    ASSERT_TRUE(waitForLine(writer, "committed " + QByteArray::number(2 + round), &line));
    writer.kill();
    writer.waitForFinished();
    // Chunks committed after the line we saw may also be there, but never a part of one.
    RawDb raw(path);
    const qint64 rows = raw.integer("SELECT COUNT(*) FROM messages");
    EXPECT_EQ(rows % 150, 0) << rows;
    // Round 0 waits for "committed 2" and so must find at least 2 * 150 = 300 rows.
    EXPECT_GE(rows, (2 + round) * 150);
    expectIntactWithChunks(path, rows / 150, 150);
  }
}
