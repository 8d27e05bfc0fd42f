/*
 * Measures and trims the body cache on a worker thread and publishes the result through
 * usedChanged. The constructor starts the first measurement, and freeUpSpace starts another with a
 * trim in front of it; busy_ keeps freeUpSpace from starting a second run over a running one.
 * showInFiles and removeTrustedSender work apart from that state.
 */
#include "app/privacy_settings_state.h"

#include "app/body_cache.h"
#include "model/app_folder.h"
#include "platform/file_manager.h"
#include "settings/prefs.h"

#include <QDesktopServices>
#include <QLocale>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace quirn {

namespace {
std::optional<QDBusConnection> &busSlot() {
  static std::optional<QDBusConnection> bus;
  return bus;
}
}  // namespace

void PrivacySettingsState::setBus(const QDBusConnection &bus) { busSlot() = bus; }

PrivacySettingsState::PrivacySettingsState(QObject *parent) : QObject(parent) { measure(false); }

PrivacySettingsState::~PrivacySettingsState() = default;

void PrivacySettingsState::measure(bool trimFirst) {
  busy_ = true;
  emit usedChanged();
  // A large cache holds a file per message: listing it must not stall the
  // window.
  QtConcurrent::run([trimFirst] {
    if (trimFirst) BodyCache::pruneBodyCache(BodyCache::kTrimLimit);
    return BodyCache::storageUsage();
  }).then(this, [this](qint64 bytes) {
    // This object is the continuation's context, so the members are written in its own thread, and
    // not at all if it was destroyed before the worker finished. The worker itself captures only
    // trimFirst.
    used_ = bytes;
    usedText_ = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    busy_ = false;
    emit usedChanged();
  });
}

void PrivacySettingsState::removeTrustedSender(const QString &address) {
  QStringList senders = Prefs::shared().trustedImageSenders();
  if (senders.removeAll(address) > 0) Prefs::shared().setTrustedImageSenders(senders);
}

void PrivacySettingsState::freeUpSpace() {
  if (!busy_) measure(true);
}

void PrivacySettingsState::showInFiles() {
  const QString folder = appSupportDirectory();
  const QDBusConnection bus = busSlot().value_or(QDBusConnection::sessionBus());
  FileManager::showItems(bus, folder, this, [folder](bool shown) {
    if (!shown) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  });
}

}  // namespace quirn
