#pragma once
// One running copy per session: the first quirn owns a name on the session
// bus; a later one hands its arguments to the owner and exits before it opens
// the store or starts the engine.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace quirn {

class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.quirn.Quirn.Application")

 public:
  static constexpr const char *kService = "org.quirn.Quirn.Application";
  static constexpr const char *kPath = "/org/quirn/Quirn";
  static constexpr const char *kInterface = "org.quirn.Quirn.Application";
  static constexpr int kHandOverTimeoutMs = 800;

  enum class Role { owner, handedOver, alone };

  explicit SingleInstance(QDBusConnection bus, QObject *parent = nullptr);

  // Claims the name. When another copy owns it, sends it `arguments` and
  // answers handedOver; when there is no bus (or the owner does not answer),
  // this copy runs alone.
  Role claim(const QStringList &arguments);


 public slots:
  // Called by a later copy over the bus: its command-line arguments.
  Q_SCRIPTABLE void Open(const QStringList &arguments);

 signals:
  void openRequested(const QStringList &arguments);

 private:
  QDBusConnection bus_;
};

}  // namespace quirn
