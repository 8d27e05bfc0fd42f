/*
 * Plays the desktop's side of a tray item over D-Bus. TrayWatcher runs a mock watcher as a child
 * process and asks it which items have registered. trayMenuEntries() then reads one item's menu,
 * and the path and ids it yields are what clickTrayEntry() needs to send a click. The bus calls
 * pass through the caller's BusCall, and an error reply to a query gives an empty result, so
 * callers can poll.
 */
#include "peers/tray_watcher.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

namespace quirn::test {

TrayWatcher::TrayWatcher(BusCall call, const QString &callLog, const QString &busAddress)
    : call_(std::move(call)), log_(callLog) {
  if (!busAddress.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    proc_.setProcessEnvironment(env);
  }
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // start() does not wait, so the watcher's name may reach the bus only after the constructor has
  // returned.
  proc_.start(QStringLiteral("/usr/bin/python3"),
              {"-m", "dbusmock", "--session", "--template",
               QStringLiteral(QUIRN_PEERS_DIR "/status_notifier_watcher.py"), "-l", log_});
}

TrayWatcher::~TrayWatcher() { stop(); }

void TrayWatcher::stop() {
  if (proc_.state() == QProcess::NotRunning) return;
  proc_.terminate();
  // After a clean exit the wait below returns at once; it matters after kill(), which does not
  // wait for the process to end.
  if (!proc_.waitForFinished(10000)) proc_.kill();
  proc_.waitForFinished(5000);
}

QStringList TrayWatcher::items() const {
  QDBusMessage get = QDBusMessage::createMethodCall(kTrayWatcherName, "/StatusNotifierWatcher",
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << kTrayWatcherName << QStringLiteral("RegisteredStatusNotifierItems");
  const QDBusMessage reply = call_(get);
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  // Properties.Get wraps its result in a variant, which has to be opened before the string list
  // can be read.
  return qdbus_cast<QStringList>(reply.arguments().value(0).value<QDBusVariant>().variant());
}

QString TrayWatcher::calls() const {
  QFile f(log_);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

namespace {

// One node of the layout (ia{sv}av), its children first.
void readLayout(const QDBusArgument &arg, QMap<QString, int> *labels) {
  int id = 0;
  QVariantMap props;
  arg.beginStructure();
  arg >> id >> props;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    // A child arrives as a variant around the same structure, so one function reads every level.
    readLayout(child.variant().value<QDBusArgument>(), labels);
  }
  arg.endArray();
  arg.endStructure();
  // The & marks the access key: "&Open" is stored as "Open". Entries without a label, such as
  // separators, are left out, and of two equal labels the one read last keeps its id.
  if (props.contains("label")) labels->insert(props.value("label").toString().remove(u'&'), id);
}

}  // namespace

QMap<QString, int> trayMenuEntries(const BusCall &call, const QString &item, QString *path) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
  const QDBusMessage menu = call(get);
  *path = menu.type() == QDBusMessage::ReplyMessage
              ? menu.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path()
              : QString();
  QMap<QString, int> labels;
  if (path->isEmpty()) return labels;
  QDBusMessage layout = QDBusMessage::createMethodCall(item, *path, "com.canonical.dbusmenu", "GetLayout");
  // Asks from the root entry (0), to any depth (-1), for all properties (the empty list).
  layout << 0 << -1 << QStringList();
  const QDBusMessage reply = call(layout);
  // The reply holds a revision number first and the layout second.
  if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), &labels);
  return labels;
}

void clickTrayEntry(const BusCall &call, const QString &item, const QString &path, int id) {
  QDBusMessage event = QDBusMessage::createMethodCall(item, path, "com.canonical.dbusmenu", "Event");
  // The method takes an unsigned timestamp last, so the u matters: a plain 0 would be sent as a
  // signed integer and change the call's signature.
  event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  call(event);
}

}  // namespace quirn::test
