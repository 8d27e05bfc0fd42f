/*
 * Runs the python-dbusmock notification template as a child process on the bus a test hands in,
 * and talks to it over D-Bus. The constructor only launches the process, so a test waits with
 * waitUntilOnBus before it asks for calls or signals over a connection to that same bus. Calls can
 * be read back as the raw text of a log file, or decoded from the mock's GetCalls reply. The
 * process lives as long as the object.
 */
#include "support/mock_notification_daemon.h"

#include "platform/notification_responses.h"
#include "support/test_env.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>

namespace quirn::test {

// The UUID in the directory name gives each instance its own log, so two daemons in one test
// program never read each other's calls.
MockNotificationDaemon::MockNotificationDaemon(const PrivateBus &bus, const QString &capabilities)
    : log_(freshDir("dbusmock-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) + "/calls.log") {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  proc_.setProcessEnvironment(env);
  proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList args = {"-m", "dbusmock", "--session", "--template", "notification_daemon", "-l", log_};
  // A value of "body actions" becomes the template parameter {"capabilities":"body actions"};
  // without -p the template keeps its defaults.
  if (!capabilities.isEmpty())
    args << "-p" << QString::fromUtf8(QJsonDocument(QJsonObject{{"capabilities", capabilities}}).toJson(QJsonDocument::Compact));
  proc_.start(kPython, args);
}

MockNotificationDaemon::~MockNotificationDaemon() {
  proc_.terminate();
  // terminate() is only a request, so kill() follows after 5 s; the last wait lets the process end
  // before proc_ is destroyed.
  if (!proc_.waitForFinished(5000)) proc_.kill();
  proc_.waitForFinished(2000);
}

bool MockNotificationDaemon::waitUntilOnBus(QDBusConnection &conn) {
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired()) {
    if (conn.interface()->isServiceRegistered(NotificationResponses::kService)) return true;
    QThread::msleep(20);
  }
  return false;
}

QString MockNotificationDaemon::calls() const {
  QFile f(log_);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<MockNotificationDaemon::Call> MockNotificationDaemon::callsOf(QDBusConnection &conn, const QString &method) {
  const QDBusMessage reply = conn.call(QDBusMessage::createMethodCall(NotificationResponses::kService,
                                                                      NotificationResponses::kPath,
                                                                      "org.freedesktop.DBus.Mock", "GetCalls"),
                                       QDBus::Block, 5000);
  // An empty list can mean that no call matched or that GetCalls itself failed or timed out.
  QList<Call> out;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
  const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
  // The reply is an array of (time, method, array of variants). Each begin needs its matching end,
  // or the read position is wrong for the next entry.
  arg.beginArray();
  while (!arg.atEnd()) {
    quint64 when = 0;
    Call c;
    arg.beginStructure();
    arg >> when >> c.method;
    arg.beginArray();
    while (!arg.atEnd()) {
      QDBusVariant v;
      arg >> v;
      QVariant value = v.variant();
      // A container inside a variant arrives still marshalled. A map with signature a{sv} becomes
      // a QVariantMap, and other containers are read as a string list.
      if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument inner = value.value<QDBusArgument>();
        value = inner.currentSignature() == "a{sv}" ? QVariant(qdbus_cast<QVariantMap>(inner))
                                                    : QVariant(qdbus_cast<QStringList>(inner));
      }
      c.args << value;
    }
    arg.endArray();
    arg.endStructure();
    // The filter comes after the whole structure is read, because the arguments of an unwanted
    // call must still be stepped over.
    if (c.method == method) out << c;
  }
  arg.endArray();
  return out;
}

bool MockNotificationDaemon::emitSignal(QDBusConnection &conn, const QString &name, const QString &signature,
                                        const QVariantList &args) {
  QDBusMessage call = QDBusMessage::createMethodCall(NotificationResponses::kService, NotificationResponses::kPath,
                                                     "org.freedesktop.DBus.Mock", "EmitSignal");
  QVariantList wrapped;
  // Each argument is wrapped as a D-Bus variant, so the list goes out as an array of variants
  // whatever types it mixes.
  for (const QVariant &a : args) wrapped << QVariant::fromValue(QDBusVariant(a));
  call << QString() << name << signature << QVariant::fromValue(wrapped);
  return conn.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace quirn::test
