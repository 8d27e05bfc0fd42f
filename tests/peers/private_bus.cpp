/*
 * Starts a dbus-daemon child and takes the bus address from its first output line. Connection
 * names are remembered so that the destructor can drop them before it stops the daemon.
 */
#include "peers/private_bus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quirn::test {

PrivateBus::PrivateBus(const QProcessEnvironment &environment) {
  daemon_.setProcessEnvironment(environment);
  daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!daemon_.waitForStarted(5000)) return;
  // At most 50 waits of 100 ms, so about 5 seconds; with no line the address stays empty and ok()
  // is false.
  for (int i = 0; i < 50 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(100);
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  for (const QString &n : names_) QDBusConnection::disconnectFromBus(n);
  daemon_.terminate();
  if (!daemon_.waitForFinished(3000)) daemon_.kill();
  daemon_.waitForFinished(1000);
}

QDBusConnection PrivateBus::connect(const QString &name) {
  names_ << name;
  return QDBusConnection::connectToBus(address_, name);
}

bool monitorShows(QProcess &monitor, QByteArray &seen, const QByteArray &needle) {
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents();
    monitor.waitForReadyRead(50);
    // Output accumulates, so a needle split across two reads is still found.
    seen += monitor.readAllStandardOutput();
    if (seen.contains(needle)) return true;
  }
  return false;
}

}  // namespace quirn::test
