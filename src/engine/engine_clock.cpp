/*
 * Backs the engine's clock with UTC wall time and Qt timers, which need an event loop on the
 * receiver's thread.
 */
#include "engine/engine_clock.h"

#include <QTimer>

namespace quirn {

SystemClock &SystemClock::shared() {
  static SystemClock clock;
  return clock;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

void SystemClock::after(int ms, QObject *receiver, std::function<void()> fn) {
  QTimer::singleShot(ms, Qt::PreciseTimer, receiver, std::move(fn));
}

void SystemClock::every(int ms, QObject *receiver, std::function<void()> fn) {
  // Owned by the receiver, so the repeats end with it.
  auto *timer = new QTimer(receiver);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, receiver, std::move(fn));
  timer->start();
}

}  // namespace quirn
