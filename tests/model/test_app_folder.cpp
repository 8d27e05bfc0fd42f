/*
 * Exercises the data folder and the log on the real file system: folder modes, recreation after
 * removal, line format, size limit, thread order, masking of sign-in arguments and logging during
 * exit. The cases share one folder, found through XDG_DATA_HOME, and one log file inside it.
 * Because that state outlives a case, a case that needs a known log removes or overwrites the file
 * first. Reading goes through a helper that flushes, so text just logged is on disk before it is
 * compared.
 */
#include "model/app_folder.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

using namespace quirn;

namespace {

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so a
// stray special bit also fails a comparison. The struct starts zeroed, so a path that can't be
// read gives 0, which no case here expects.
mode_t modeOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// A log file that can't be opened reads as empty text.
QByteArray readLog() {
  flushLog();
  QFile f(logFilePath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only; the calling test goes on after a failed open. The
// QFile closes as it goes out of scope, so the n bytes are written out before the caller logs.
void writeBytes(const QString &path, qint64 n) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray(n, 'x'));
}

}  // namespace

TEST(AppFolder, LivesInDataFolderOwnerOnlyAndComesBack) {
  const QString dir = appSupportDirectory();
  EXPECT_EQ(dir, QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Quirn");
  EXPECT_EQ(modeOf(dir), mode_t(0700));
  EXPECT_TRUE(QDir(attachmentsDirectory()).exists());
  // Pending lines must be out before the folder goes, or a late write could bring it back during
  // the removal.
  flushLog();
  ASSERT_TRUE(QDir(dir).removeRecursively());
  // Between the removal and the next check only log() and flushLog() run, so they alone have to
  // recreate the folder with its narrow mode.
  log("after removal");
  flushLog();
  EXPECT_TRUE(QDir(dir).exists());
  EXPECT_EQ(modeOf(dir), mode_t(0700));
  EXPECT_TRUE(readLog().endsWith(" after removal\n"));
  EXPECT_EQ(modeOf(logFilePath()), mode_t(0600));
}

// A folder left open to others (an older version, a restored backup, the
// user's own mkdir) is narrowed on the next call, so also on the next start;
// a private one is left alone.
TEST(AppFolder, FolderOpenToOthersIsMadeOwnerOnly) {
  // Any group or other bit leads to 0700, even without read permission: 0711 & 077 is 011, so it
  // is narrowed. 0500 & 077 is 0, so that mode stays, and the missing owner write bit is not
  // added.
  const struct {
    const char *name;
    mode_t before;
    mode_t after;
  } cases[] = {
      {"readable by all", 0755, 0700},
      {"readable by the group", 0750, 0700},
      {"enterable by others", 0711, 0700},
      {"writable by all", 0777, 0700},
      {"already private", 0700, 0700},
      {"private without write", 0500, 0500},
  };
  const QString dir = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Quirn";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    flushLog();
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dir + "/Attachments"));
    // The mode that mkpath gives depends on the umask, so chmod sets the starting mode exactly.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/Attachments").constData(), c.before), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.before), 0);
    // This call does the narrowing, so the mode is read only after it.
    EXPECT_EQ(appSupportDirectory(), dir);
    EXPECT_EQ(modeOf(dir), c.after);
    ::chmod(QFile::encodeName(dir).constData(), 0700);  // so the subfolder can be reached
    EXPECT_EQ(attachmentsDirectory(), dir + "/Attachments");
    EXPECT_EQ(modeOf(dir + "/Attachments"), c.after);
  }
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  ::chmod(QFile::encodeName(dir + "/Attachments").constData(), 0700);
}

TEST(Log, LineFormat) {
  // With the old file gone, the anchored pattern has to match the whole log, which is one record.
  // A line feed inside the message is kept, so one record may span several lines.
  QFile::remove(logFilePath());
  log("first\nsecond");
  const QByteArray text = readLog();
  static const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ first\nsecond\n$)");
  EXPECT_TRUE(form.match(QString::fromUtf8(text)).hasMatch()) << text.constData();
}

// The size is judged before the new line is added. A file of exactly kMaxBytes still grows, to
// kMaxBytes + 26, while one byte more leaves only the new line in it.
TEST(Log, SizeRule) {
  struct Case {
    qint64 before;
    bool kept;
  } cases[] = {{LogFile::kMaxBytes - 1, true}, {LogFile::kMaxBytes, true}, {LogFile::kMaxBytes + 1, false}};
  for (const auto &c : cases) {
    flushLog();
    writeBytes(logFilePath(), c.before);
    log("next");
    const QByteArray text = readLog();
    EXPECT_TRUE(text.endsWith(" next\n"));
    if (c.kept)
      EXPECT_EQ(text.size(), c.before + 26) << c.before;  // 20-char stamp, blank, "next", LF
    else
      EXPECT_EQ(text.size(), 26) << c.before;
  }
}

TEST(Log, LinesFromOneThreadKeepOrderAndNeverInterleave) {
  QFile::remove(logFilePath());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // The filler letter follows from the thread number, so bytes of two threads mixed in one
      // line show up. A line of thread 2 splits at blanks into four parts: stamp, "t2", the
      // counter and 100 times "c".
      for (int i = 0; i < 200; ++i) log(QString("t%1 %2 ").arg(t).arg(i) + QString(100, QChar('a' + t)));
    });
  for (auto &th : threads) th.join();
  const QList<QByteArray> lines = readLog().split('\n');
  int next[4] = {0, 0, 0, 0};
  int count = 0;
  for (const QByteArray &l : lines) {
    // The final line feed leaves an empty last piece after the split.
    if (l.isEmpty()) continue;
    const QList<QByteArray> parts = l.split(' ');
    ASSERT_EQ(parts.size(), 4) << l.constData();
    const int t = parts[1].mid(1).toInt();
    // Order is required within a thread only; lines of different threads may alternate freely.
    EXPECT_EQ(parts[2].toInt(), next[t]++);
    EXPECT_EQ(parts[3], QByteArray(100, char('a' + t)));
    ++count;
  }
  EXPECT_EQ(count, 800);
}

// Keywords match in any case and keep their spelling, and the mechanism name after AUTH or
// AUTHENTICATE stays readable. LOGIN loses its two arguments, even where a quoted one spans a line
// break, but text after them stays: "LOGIN bob hunter2 rejected" becomes "LOGIN *** rejected".
// Text already masked comes out unchanged, as do ordinary sentences about a failed login.
TEST(Log, SignInArgumentsNeverReachTheFile) {
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"C: a1 LOGIN bob hunter2", "C: a1 LOGIN ***"},
      {"C: a1 LOGIN ***", "C: a1 LOGIN ***"},
      {"a2 AUTHENTICATE XOAUTH2 dXNlcj1ib2IBYXV0aD1CZWFyZXIgdG9r", "a2 AUTHENTICATE XOAUTH2 ***"},
      {"AUTH PLAIN AGJvYgBwdw==", "AUTH PLAIN ***"},
      {"a1 LOGIN bob \"pass\nword\"", "a1 LOGIN ***"},
      {"login failed for bob", "login failed for bob"},
      {"C: a1 login bob hunter2", "C: a1 login ***"},
      {"a3 Login \"bob\" {7}", "a3 Login ***"},
      {"LOGIN bob hunter2", "LOGIN ***"},
      {"a4 authenticate XOAUTH2 dXNlcj1ib2IB", "a4 authenticate XOAUTH2 ***"},
      {"auth PLAIN AGJvYgBwdw==", "auth PLAIN ***"},
      {"LOGIN failed: [AUTHENTICATIONFAILED] Authentication failed.",
       "LOGIN failed: [AUTHENTICATIONFAILED] Authentication failed."},
      {"imap bob@x.org: LOGIN *** → NO [AUTHENTICATIONFAILED] Authentication failed.",
       "imap bob@x.org: LOGIN *** → NO [AUTHENTICATIONFAILED] Authentication failed."},
      {"imap bob@x.org: LOGIN bob hunter2 → NO [AUTHENTICATIONFAILED] Authentication failed.",
       "imap bob@x.org: LOGIN *** → NO [AUTHENTICATIONFAILED] Authentication failed."},
      {"M2 NO a1 LOGIN bob hunter2 rejected", "M2 NO a1 LOGIN *** rejected"},
      {"AUTH PLAIN *** → 535 5.7.8 Authentication credentials invalid",
       "AUTH PLAIN *** → 535 5.7.8 Authentication credentials invalid"},
      {"auth failed for bob: try again", "auth failed for bob: try again"},
      {"store: step database is locked in INSERT", "store: step database is locked in INSERT"},
  };
  for (const auto &c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.in;
  // The table calls maskSecrets directly; this part checks that log() applies it on the way to the
  // file.
  QFile::remove(logFilePath());
  log("C: a1 LOGIN bob hunter2");
  EXPECT_FALSE(readLog().contains("hunter2"));
}

// A thread that logs while the process exits (a sync loop in the middle of
// its wait) must neither crash nor meet the log's masks half destroyed.
TEST(Log, AThreadLoggingWhileTheProcessExitsDoesNoHarm) {
  // In this style the child process runs the test binary anew instead of continuing from a fork,
  // which matters because threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
          std::fprintf(stderr, "qt: %s\n", qPrintable(text));
          // Any Qt message in the child, such as a warning about an unusable object, ends it with
          // status 3 and so fails the expected status 0. _Exit skips the destructors, so the
          // handler can't start a second shutdown.
          std::_Exit(3);
        });
        log("a1 LOGIN bob secret");
        std::thread([] {
          // The detached thread never stops by itself, so it is still logging while std::exit runs
          // the static destructors.
          for (;;) log("a2 AUTHENTICATE PLAIN c2VjcmV0");
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
