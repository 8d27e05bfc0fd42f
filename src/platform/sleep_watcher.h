#pragma once
// Tells when the machine has woken from sleep. logind announces sleep and
// wake with PrepareForSleep(true/false) on the system bus; without a system
// bus (containers, some test machines) nothing is ever reported.

#include <QDBusConnection>
#include <QObject>

namespace quirn {

class SleepWatcher : public QObject {
  Q_OBJECT
 public:
  static constexpr const char *kService = "org.freedesktop.login1";
  static constexpr const char *kPath = "/org/freedesktop/login1";
  static constexpr const char *kInterface = "org.freedesktop.login1.Manager";

  explicit SleepWatcher(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

  // Whether the bus was there to listen on.
  bool listening() const { return listening_; }

 signals:
  void woke();

 private slots:
  void onPrepareForSleep(bool sleeping);

 private:
  bool listening_ = false;
};

}  // namespace quirn
