#include "platform/keychain_watcher.h"

#include "platform/keychain.h"

#include <QDBusServiceWatcher>

namespace quirn {

namespace {
constexpr const char *kSecretService = "org.freedesktop.secrets";
// A daemon that starts or unlocks sends several signals in a row.
constexpr int kSettleMs = 200;
} // namespace

KeychainWatcher::KeychainWatcher(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &KeychainWatcher::recheck);
  available_ = Keychain::backend().available();
  if (!bus_.isConnected()) return;
  const QString service = QString::fromLatin1(kSecretService);
  auto *owner = new QDBusServiceWatcher(service, bus_,
                                        QDBusServiceWatcher::WatchForRegistration |
                                            QDBusServiceWatcher::WatchForUnregistration,
                                        this);
  // Another daemon: whatever was known of the last one no longer holds.
  auto restarted = [this] {
    Keychain::backend().reconnect();
    somethingChanged();
  };
  connect(owner, &QDBusServiceWatcher::serviceRegistered, this, restarted);
  connect(owner, &QDBusServiceWatcher::serviceUnregistered, this, restarted);
  // Any path of the service: the collections are objects of their own.
  for (const char *signal : {"CollectionCreated", "CollectionChanged", "CollectionDeleted"})
    bus_.connect(service, QString(), QStringLiteral("org.freedesktop.Secret.Service"), QLatin1String(signal), this,
                 SLOT(somethingChanged()));
  bus_.connect(service, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("PropertiesChanged"), this, SLOT(somethingChanged()));
}

void KeychainWatcher::somethingChanged() { settle_.start(); }

void KeychainWatcher::recheck() {
  const bool now = Keychain::backend().available();
  const bool back = now && !available_;
  available_ = now;
  if (back) emit becameAvailable();
}

} // namespace quirn
