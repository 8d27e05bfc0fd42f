#pragma once
// The engine's sense of time. Dates come from the wall clock; waits (the
// change window, the hold-back of moves, the refresh limit, the tick) run on
// timers that the real clock backs with QTimer (monotonic). Tests drive a
// manual clock instead, so no test waits in real time.

#include <QDateTime>
#include <QObject>

#include <functional>

namespace quirn {

class EngineClock {
 public:
  virtual ~EngineClock() = default;

  virtual QDateTime now() const = 0;
  // Runs fn once, ms milliseconds from now, on the receiver's thread; nothing
  // runs when the receiver was destroyed first.
  virtual void after(int ms, QObject *receiver, std::function<void()> fn) = 0;
  // Runs fn every ms milliseconds for the receiver's life.
  virtual void every(int ms, QObject *receiver, std::function<void()> fn) = 0;
};

class SystemClock final : public EngineClock {
 public:
  static SystemClock &shared();

  QDateTime now() const override;
  void after(int ms, QObject *receiver, std::function<void()> fn) override;
  void every(int ms, QObject *receiver, std::function<void()> fn) override;
};

}  // namespace quirn
