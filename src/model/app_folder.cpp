#include "model/app_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quirn {

// Mail, account list, caches and log live here: owner only. A folder made
// by an older version or by hand may be open to others; it is tightened at
// every call, so also at every start.
void ensurePrivateFolder(const QString &path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::stat(p.constData(), &st) != 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (::mkdir(p.constData(), 0700) == 0) ::chmod(p.constData(), 0700);
    return;
  }
  if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077)) ::chmod(p.constData(), st.st_mode & 0700);
}

namespace {

// The serial log queue: one worker thread writing lines in submission order.
class LogQueue {
 public:
  // Never destroyed: a thread still running while the process exits (a
  // sync loop in the middle of its idle wait) may log after the statics are
  // gone. What was logged by exit is written at exit; what comes later is
  // dropped, since the file's path and Qt's own statics are going.
  static LogQueue &instance() {
    static LogQueue *q = [] {
      auto *made = new LogQueue;
      std::atexit([] { instance().close(); });
      return made;
    }();
    return *q;
  }

  bool closing() const { return closing_.load(std::memory_order_acquire); }

  void submit(QByteArray line) {
    {
      std::lock_guard g(mutex_);
      if (closing()) return;
      pending_.push_back(std::move(line));
      ++submitted_;
    }
    wake_.notify_all();
  }

  void flush() { waitFor(false); }
  void close() { waitFor(true); }

 private:
  void waitFor(bool thenClose) {
    std::unique_lock g(mutex_);
    const quint64 target = submitted_;
    if (thenClose) closing_.store(true, std::memory_order_release);
    done_.wait(g, [&] { return written_ >= target; });
  }

  LogQueue() : worker_([this] { run(); }) {}

  void run() {
    std::unique_lock g(mutex_);
    for (;;) {
      wake_.wait(g, [&] { return !pending_.empty(); });
      while (!pending_.empty()) {
        QByteArray line = std::move(pending_.front());
        pending_.pop_front();
        g.unlock();
        LogFile::append(logFilePath(), line);
        g.lock();
        ++written_;
        done_.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<QByteArray> pending_;
  quint64 submitted_ = 0, written_ = 0;
  std::atomic<bool> closing_{false};
  std::thread worker_;  // last: starts after the fields above exist
};

}  // namespace

QString appSupportDirectory() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString dir = base + QStringLiteral("/Quirn");
  ensurePrivateFolder(dir);
  return dir;
}

QString attachmentsDirectory() {
  const QString dir = appSupportDirectory() + QStringLiteral("/Attachments");
  ensurePrivateFolder(dir);
  return dir;
}

QString logFilePath() { return appSupportDirectory() + QStringLiteral("/quirn.log"); }

namespace {

// The end of one IMAP string argument starting at i: an atom, a quoted
// string (escapes honoured, unterminated runs to the end) or a literal's
// announcement.
qsizetype argumentEnd(const QString &s, qsizetype i) {
  const qsizetype n = s.size();
  if (i < n && s[i] == u'"') {
    for (++i; i < n; ++i) {
      if (s[i] == u'\\') {
        ++i;
        continue;
      }
      if (s[i] == u'"') return i + 1;
    }
    return n;
  }
  while (i < n && !s[i].isSpace()) ++i;
  return i;
}

qsizetype skipSpace(const QString &s, qsizetype i) {
  while (i < s.size() && s[i].isSpace()) ++i;
  return i;
}

// True when the word before position `at` (the command word) is an IMAP tag:
// letters and digits with at least one digit ("a1", "M12").
bool taggedAt(const QString &s, qsizetype at) {
  qsizetype e = at;
  while (e > 0 && s[e - 1].isSpace()) --e;
  if (e == at) return false;
  qsizetype b = e;
  bool digit = false;
  while (b > 0 && s[b - 1].isLetterOrNumber() && s[b - 1].unicode() < 0x80) {
    digit = digit || s[b - 1].isDigit();
    --b;
  }
  return b < e && digit && (b == 0 || s[b - 1].isSpace());
}

// The masks are never destroyed, like the log queue: a thread may still log
// while the process exits and the statics are going.
QString maskLogin(const QString &line) {
  static const QRegularExpression &word =
      *new QRegularExpression(QStringLiteral(R"(\bLOGIN\s)"), QRegularExpression::CaseInsensitiveOption);
  QString out = line;
  qsizetype from = 0;
  for (;;) {
    const QRegularExpressionMatch m = word.match(out, from);
    if (!m.hasMatch()) return out;
    const qsizetype at = m.capturedStart();
    from = at + 5;
    const qsizetype a = skipSpace(out, at + 5);
    if (a >= out.size() || QStringView(out).mid(a).startsWith(QLatin1String("***"))) continue;
    const qsizetype aEnd = argumentEnd(out, a);
    const qsizetype b = skipSpace(out, aEnd);
    const qsizetype bEnd = b < out.size() ? argumentEnd(out, b) : b;
    // A command: tagged, or LOGIN with exactly its two arguments up to the
    // end of the line (or to the reply our protocol log puts after " → ").
    // Anything else ("LOGIN failed: [AUTHENTICATIONFAILED] …") is a
    // server's reason or prose and stays.
    bool command = taggedAt(out, at);
    if (!command && b > aEnd && bEnd > b) {
      const qsizetype rest = skipSpace(out, bEnd);
      command = rest == out.size() || QStringView(out).mid(rest).startsWith(u'→');
    }
    if (!command) continue;
    const qsizetype end = bEnd > b ? bEnd : aEnd;
    out.replace(a, end - a, QStringLiteral("***"));
    from = a + 3;
  }
}

}  // namespace

QString maskSecrets(const QString &line) {
  // Command words in any case (IMAP and SMTP don't care), but only their
  // arguments are masked: the reason a server gives after them stays.
  // SASL mechanism names are upper case by definition, which keeps prose
  // such as "auth failed for bob" as it is.
  static const QRegularExpression &auth = *new QRegularExpression(
      QStringLiteral(R"(\b((?i:AUTHENTICATE|AUTH))\s+([A-Z0-9_-]+)\s+(?!\*\*\*(?:\s|$))\S+)"));
  QString out = maskLogin(line);
  out.replace(auth, QStringLiteral("\\1 \\2 ***"));
  return out;
}

void log(const QString &message) {
  LogQueue &queue = LogQueue::instance();
  if (queue.closing()) return;
  // The stamp comes from the C library: Qt's calendars may already be gone
  // when a line is logged as the process exits.
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc {};
  gmtime_r(&now, &utc);
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
  QByteArray line = QByteArray(stamp, qsizetype(n)) + (maskSecrets(message) + QLatin1Char('\n')).toUtf8();
  queue.submit(std::move(line));
}

void flushLog() { LogQueue::instance().flush(); }

namespace LogFile {

void append(const QString &file, const QByteArray &line) {
  const QByteArray p = QFile::encodeName(file);
  struct stat st {};
  if (::stat(p.constData(), &st) == 0 && st.st_size > kMaxBytes) ::unlink(p.constData());
  // The folder may have been removed while running.
  ensurePrivateFolder(QFileInfo(file).absolutePath());
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  const char *data = line.constData();
  qint64 left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n <= 0) break;
    data += n;
    left -= n;
  }
  ::close(fd);
}

}  // namespace LogFile

}  // namespace quirn
