/*
 * Turns logind's PrepareForSleep signal into woke(), dropping the announcement that comes before
 * sleep.
 */
#include "platform/sleep_watcher.h"

namespace quirn {

SleepWatcher::SleepWatcher(QDBusConnection bus, QObject *parent) : QObject(parent) {
  // listening_ stays false and woke() is never emitted.
  if (!bus.isConnected()) return;
  listening_ = bus.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
}

void SleepWatcher::onPrepareForSleep(bool sleeping) {
  if (!sleeping) emit woke();
}

}  // namespace quirn
