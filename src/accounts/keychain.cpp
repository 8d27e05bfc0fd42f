/*
 * Keeps secrets as named items in one process-wide backend that is picked on first use and reached
 * through Keychain::backend(). Keychain converts between text and UTF-8, while the backends handle
 * raw bytes. The Secret Service backend moves each call to the GUI thread and blocks until its
 * qtkeychain job has ended; the memory backend is a hash behind a mutex.
 */
#include "accounts/keychain.h"

#include "accounts/accounts_log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QMetaObject>
#include <QStringDecoder>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <mutex>

namespace quirn {

namespace {

// Items live only as long as this object. It has its own mutex because backendMutex is already
// released when a caller reaches read, write or remove.
class MemoryBackend final : public KeychainBackend {
public:
  std::optional<QByteArray> read(const QString &name) override {
    std::lock_guard g(mutex_);
    auto it = items_.constFind(name);
    if (it == items_.constEnd()) return std::nullopt;
    return *it;
  }
  QString write(const QString &name, const QByteArray &data) override {
    std::lock_guard g(mutex_);
    items_.insert(name, data);
    return {};
  }
  void remove(const QString &name) override {
    std::lock_guard g(mutex_);
    items_.remove(name);
  }

private:
  std::mutex mutex_;
  QHash<QString, QByteArray> items_;
};

// Runs one qtkeychain job to its end. The jobs report through the event loop
// (Secret Service answers over D-Bus), so the caller's thread spins a local
// loop until the job has finished.
void runJob(QKeychain::Job &job) {
  // The callers keep their jobs on the stack and read error() after the loop, so a job must not
  // delete itself.
  job.setAutoDelete(false);
  // Without a usable keyring the job fails instead of storing the secret in plain text.
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // Clicks and keys wait until the loop ends, but timers, sockets and queued calls still run, so
  // other code of this thread can execute in the middle of a keychain call.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Secret Service over D-Bus must be spoken from the GUI thread, whose event
// loop carries the replies; other threads hand the call over and wait.
template <typename F> auto onGuiThread(F &&f) {
  QCoreApplication *app = QCoreApplication::instance();
  // On the GUI thread itself a blocking queued call would deadlock, so f runs directly.
  if (!app || QThread::currentThread() == app->thread()) return f();
  using R = decltype(f());
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

class SecretServiceBackend final : public KeychainBackend {
public:
  std::optional<QByteArray> read(const QString &name) override {
    return onGuiThread([&]() -> std::optional<QByteArray> {
      QKeychain::ReadPasswordJob job(QString::fromLatin1(Keychain::kService));
      job.setKey(name);
      runJob(job);
      // Every error gives nullopt, so a caller cannot tell a missing item from a keyring that
      // refused.
      if (job.error() != QKeychain::NoError) return std::nullopt;
      return job.binaryData();
    });
  }
  QString write(const QString &name, const QByteArray &data) override {
    return onGuiThread([&]() -> QString {
      QKeychain::WritePasswordJob job(QString::fromLatin1(Keychain::kService));
      job.setKey(name);
      // Text items stay readable by the desktop's own keyring tools.
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = utf8.decode(data);
      if (utf8.hasError())
        job.setBinaryData(data);
      else
        job.setTextData(text);
      runJob(job);
      if (job.error() == QKeychain::NoError) return {};
      // Only the error's number is returned, for the log; an empty string means success.
      return QString::number(int(job.error()));
    });
  }
  void remove(const QString &name) override {
    onGuiThread([&] {
      QKeychain::DeletePasswordJob job(QString::fromLatin1(Keychain::kService));
      job.setKey(name);
      runJob(job);
    });
  }
};

std::mutex backendMutex;
std::unique_ptr<KeychainBackend> currentBackend;

} // namespace

std::unique_ptr<KeychainBackend> makeMemoryKeychainBackend() { return std::make_unique<MemoryBackend>(); }
std::unique_ptr<KeychainBackend> makeSecretServiceKeychainBackend() {
  return std::make_unique<SecretServiceBackend>();
}

KeychainBackend &Keychain::backend() {
  std::lock_guard g(backendMutex);
  if (!currentBackend) {
    if (qEnvironmentVariable("QUIRN_KEYCHAIN_BACKEND") == QLatin1String("memory"))
      currentBackend = makeMemoryKeychainBackend();
    else
      currentBackend = makeSecretServiceKeychainBackend();
  }
  return *currentBackend;
}

void Keychain::setBackend(std::unique_ptr<KeychainBackend> backend) {
  std::lock_guard g(backendMutex);
  // After a null backend, the next backend() call chooses by the environment variable again.
  currentBackend = std::move(backend);
}

std::optional<QString> Keychain::read(const QString &name) {
  const std::optional<QByteArray> data = backend().read(name);
  if (!data) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(*data);
  // An item that is not valid UTF-8 reads as if there were none.
  if (utf8.hasError()) return std::nullopt;
  return text;
}

void Keychain::save(const QString &secret, const QString &name) {
  KeychainBackend &b = backend();
  b.remove(name);
  const QString failure = b.write(name, secret.toUtf8());
  // The caller is not told of a failed write; the log line carries the item's error number, not
  // its name or secret.
  if (!failure.isEmpty()) accountsLog(QStringLiteral("keychain: save failed ") + failure);
}

void Keychain::remove(const QString &name) { backend().remove(name); }

} // namespace quirn
