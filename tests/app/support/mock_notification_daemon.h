#pragma once
// python3-dbusmock's notification daemon on a test's own bus: its calls are
// read back with the mock's GetCalls, and it emits its signals on request.

#include "peers/private_bus.h"

#include <QProcess>
#include <QVariantList>

namespace quirn::test {

class MockNotificationDaemon {
 public:
  // `capabilities`: space-separated, as GetCapabilities will answer; empty
  // for the template's own list.
  explicit MockNotificationDaemon(const PrivateBus &bus, const QString &capabilities = {});
  ~MockNotificationDaemon();
  bool waitUntilOnBus(QDBusConnection &conn);
  // The log of method calls, as text.
  QString calls() const;
  struct Call {
    QString method;
    QVariantList args;
  };
  // The calls so far, with their arguments.
  QList<Call> callsOf(QDBusConnection &conn, const QString &method);
  // Makes the daemon itself emit one of its signals.
  bool emitSignal(QDBusConnection &conn, const QString &name, const QString &signature, const QVariantList &args);

 private:
  QString log_;
  QProcess proc_;
};

}  // namespace quirn::test
