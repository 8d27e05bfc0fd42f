#pragma once
// A D-Bus daemon of the test's own (session configuration, a socket in a
// temporary folder), so bus tests never touch the machine's buses.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace quirn::test {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  bool ok() const { return !address_.isEmpty(); }
  const QString &address() const { return address_; }
  // A new named connection to this bus.
  QDBusConnection connect(const QString &name);

 private:
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

}  // namespace quirn::test
