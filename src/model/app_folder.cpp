#include "model/app_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <condition_variable>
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
  static LogQueue &instance() {
    static LogQueue q;
    return q;
  }

  void submit(QByteArray line) {
    {
      std::lock_guard g(mutex_);
      pending_.push_back(std::move(line));
      ++submitted_;
    }
    wake_.notify_all();
  }

  void flush() {
    std::unique_lock g(mutex_);
    const quint64 target = submitted_;
    done_.wait(g, [&] { return written_ >= target; });
  }

  ~LogQueue() {
    {
      std::lock_guard g(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

 private:
  LogQueue() : worker_([this] { run(); }) {}

  void run() {
    std::unique_lock g(mutex_);
    for (;;) {
      wake_.wait(g, [&] { return stop_ || !pending_.empty(); });
      while (!pending_.empty()) {
        QByteArray line = std::move(pending_.front());
        pending_.pop_front();
        g.unlock();
        LogFile::append(logFilePath(), line);
        g.lock();
        ++written_;
        done_.notify_all();
      }
      if (stop_) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<QByteArray> pending_;
  quint64 submitted_ = 0, written_ = 0;
  bool stop_ = false;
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

QString maskSecrets(const QString &line) {
  // Upper-case command words only: ordinary prose ("login failed") stays.
  static const QRegularExpression login(QStringLiteral(R"(\bLOGIN\s+(?!\*\*\*$)\S.*$)"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression auth(QStringLiteral(R"(\b(AUTHENTICATE|AUTH)\s+(\S+)\s+(?!\*\*\*$)\S.*$)"),
                                       QRegularExpression::DotMatchesEverythingOption);
  QString out = line;
  out.replace(login, QStringLiteral("LOGIN ***"));
  out.replace(auth, QStringLiteral("\\1 \\2 ***"));
  return out;
}

void log(const QString &message) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  QByteArray line = (stamp + QLatin1Char(' ') + maskSecrets(message) + QLatin1Char('\n')).toUtf8();
  LogQueue::instance().submit(std::move(line));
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
