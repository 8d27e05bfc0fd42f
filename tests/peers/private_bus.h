#pragma once
// A D-Bus daemon of the test's own (session configuration, a socket in a
// temporary folder), so bus tests never touch the machine's buses.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace quirn::test {

class PrivateBus {
 public:
  // `environment` is the daemon's, which it hands to the programs it starts
  // for a name (from the service folders of its XDG_DATA_HOME among others).
  explicit PrivateBus(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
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

// Reads a dbus-monitor's output into `seen` until `needle` shows up or the
// wait ends.
bool monitorShows(QProcess &monitor, QByteArray &seen, const QByteArray &needle);

}  // namespace quirn::test
