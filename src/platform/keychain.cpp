#include "platform/keychain.h"

#include "model/app_folder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QHash>
#include <QLibrary>
#include <QMetaObject>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <mutex>

namespace quirn {

namespace {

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
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Secret Service over D-Bus must be spoken from the GUI thread, whose event
// loop carries the replies; other threads hand the call over and wait.
template <typename F> auto onGuiThread(F &&f) {
  QCoreApplication *app = QCoreApplication::instance();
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

constexpr const char *kSecretService = "org.freedesktop.secrets";
constexpr const char *kSecretPath = "/org/freedesktop/secrets";

// The keyring behind the Secret Service: running (or startable by the bus),
// with a default collection that is unlocked. Plain property reads, which
// never open an unlock prompt.
bool secretServiceAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QString::fromLatin1(kSecretService);
  if (!bus.interface()->isServiceRegistered(service).value()) {
    // Not running: a read would start it when the bus can; until then there
    // is nothing to say about its lock.
    return bus.interface()->activatableServiceNames().value().contains(service);
  }
  QDBusMessage alias = QDBusMessage::createMethodCall(service, QString::fromLatin1(kSecretPath),
                                                      QStringLiteral("org.freedesktop.Secret.Service"),
                                                      QStringLiteral("ReadAlias"));
  alias << QStringLiteral("default");
  // A service that cannot answer these (not every keyring implements
  // aliases) is left to the read itself: only a clear "no keyring" or
  // "locked" counts against it.
  const QDBusMessage aliasReply = bus.call(alias, QDBus::Block, 5000);
  if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty()) return true;
  const QString collection = qvariant_cast<QDBusObjectPath>(aliasReply.arguments().constFirst()).path();
  if (collection == QLatin1String("/")) return false;  // no keyring set up yet
  if (collection.isEmpty()) return true;
  QDBusMessage locked = QDBusMessage::createMethodCall(service, collection,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
  locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusMessage lockedReply = bus.call(locked, QDBus::Block, 5000);
  if (lockedReply.type() != QDBusMessage::ReplyMessage || lockedReply.arguments().isEmpty()) return true;
  return !qvariant_cast<QDBusVariant>(lockedReply.arguments().constFirst()).variant().toBool();
}

class SecretServiceBackend final : public KeychainBackend {
  static void prepare(QKeychain::WritePasswordJob &job, const QString &name, const QByteArray &data) {
    job.setInsecureFallback(false);
    job.setKey(name);
    // Text items stay readable by the desktop's own keyring tools.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (utf8.hasError())
      job.setBinaryData(data);
    else
      job.setTextData(text);
  }

public:
  bool available() override { return secretServiceAvailable(); }
  void reconnect() override {
    // qtkeychain reads through libsecret, which keeps one Secret Service
    // session for the whole process: after the daemon restarts, lookups on
    // that session find nothing. Dropping it makes the next lookup open a
    // new one. Nothing to do when libsecret is not in use.
    onGuiThread([] {
      using Disconnect = void (*)();
      QLibrary secret(QStringLiteral("secret-1"), 0);
      if (auto disconnect = reinterpret_cast<Disconnect>(secret.resolve("secret_service_disconnect"))) disconnect();
    });
  }
  void readLater(const QString &name, std::function<void(std::optional<QByteArray>)> done) override {
    // Its own job, answering through the event loop as the D-Bus reply comes.
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(Keychain::kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(name);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *j) {
      auto *read = static_cast<QKeychain::ReadPasswordJob *>(j);
      std::optional<QByteArray> data;
      if (read->error() == QKeychain::NoError) data = read->binaryData();
      // A job that fails at once reports inside start(): the caller must
      // still hear of it after its call has returned.
      QTimer::singleShot(0, QCoreApplication::instance(), [done, data] { done(data); });
    });
    job->start();
  }
  std::optional<QByteArray> read(const QString &name) override {
    return onGuiThread([&]() -> std::optional<QByteArray> {
      QKeychain::ReadPasswordJob job(QString::fromLatin1(Keychain::kService));
      job.setKey(name);
      runJob(job);
      if (job.error() != QKeychain::NoError) return std::nullopt;
      return job.binaryData();
    });
  }
  QString write(const QString &name, const QByteArray &data) override {
    return onGuiThread([&]() -> QString {
      QKeychain::WritePasswordJob job(QString::fromLatin1(Keychain::kService));
      prepare(job, name, data);
      runJob(job);
      if (job.error() == QKeychain::NoError) return {};
      return QString::number(int(job.error()));
    });
  }
  void writeLater(const QString &name, const QByteArray &data, std::function<void(QString)> done) override {
    // qtkeychain runs its jobs one after another in the order started, so a
    // read started after this one sees what it wrote.
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(Keychain::kService));
    job->setAutoDelete(true);
    prepare(*job, name, data);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *j) {
      const QString failure = j->error() == QKeychain::NoError ? QString() : QString::number(int(j->error()));
      QTimer::singleShot(0, QCoreApplication::instance(), [done, failure] { done(failure); });
    });
    job->start();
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

std::optional<QString> utf8Text(const std::optional<QByteArray> &data) {
  if (!data) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(*data);
  if (utf8.hasError()) return std::nullopt;
  return text;
}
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
  currentBackend = std::move(backend);
}

void KeychainBackend::readLater(const QString &name, std::function<void(std::optional<QByteArray>)> done) {
  QTimer::singleShot(0, QCoreApplication::instance(), [this, name, done = std::move(done)] { done(read(name)); });
}

void KeychainBackend::writeLater(const QString &name, const QByteArray &data, std::function<void(QString)> done) {
  const QString failure = write(name, data);
  QTimer::singleShot(0, QCoreApplication::instance(), [failure, done = std::move(done)] { done(failure); });
}

std::optional<QString> Keychain::read(const QString &name) { return utf8Text(backend().read(name)); }

void Keychain::readLater(const QString &name, std::function<void(std::optional<QString>)> done) {
  backend().readLater(name, [done = std::move(done)](const std::optional<QByteArray> &data) { done(utf8Text(data)); });
}

Keychain::Lookup Keychain::lookup(const QString &name) {
  KeychainBackend &b = backend();
  if (!b.available()) return {std::nullopt, true};
  if (auto text = read(name)) return {std::move(text), false};
  // Not found, or the keyring went away or locked in between.
  return {std::nullopt, !b.available()};
}

bool Keychain::save(const QString &secret, const QString &name) {
  // Written in place (both backends replace an existing item): deleting
  // first would lose the old secret whenever the write then fails.
  const QString failure = backend().write(name, secret.toUtf8());
  if (failure.isEmpty()) return true;
  log(QStringLiteral("keychain: save failed ") + failure);
  return false;
}

void Keychain::saveLater(const QString &secret, const QString &name) {
  backend().writeLater(name, secret.toUtf8(), [](const QString &failure) {
    if (!failure.isEmpty()) log(QStringLiteral("keychain: save failed ") + failure);
  });
}

void Keychain::remove(const QString &name) { backend().remove(name); }

} // namespace quirn
