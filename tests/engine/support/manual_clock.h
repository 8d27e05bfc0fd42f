#pragma once
// A clock that only moves when the test says so: timers fire in time order
// while advance() walks the clock forward, so waits of seconds cost nothing.

#include "engine/engine_clock.h"

#include <QPointer>

#include <vector>

namespace quirn::test {

class ManualClock : public EngineClock {
 public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));

  QDateTime now() const override { return now_; }
  void after(int ms, QObject *receiver, std::function<void()> fn) override;
  void every(int ms, QObject *receiver, std::function<void()> fn) override;

  // Moves the clock forward, running each timer that falls due on the way
  // with the clock set to its due time.
  void advance(qint64 ms);
  void advanceSecs(double s) { advance(qint64(s * 1000)); }
  // Sets the date without running timers (a clock jump).
  void set(const QDateTime &t) { now_ = t; }
  int pendingTimers() const { return int(timers_.size()); }

 private:
  struct Timer {
    qint64 due;
    qint64 period;  // 0 for a single shot
    qint64 seq;
    QPointer<QObject> receiver;
    std::function<void()> fn;
  };
  QDateTime now_;
  qint64 elapsed_ = 0;
  qint64 seq_ = 0;
  std::vector<Timer> timers_;
};

}  // namespace quirn::test
