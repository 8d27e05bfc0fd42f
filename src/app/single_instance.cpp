/*
 * Decides at start whether this process owns the bus name, has passed its arguments to the owner,
 * or goes on without either. claim tries the name first and calls Open on the owner only if that
 * fails; in the owner, the Open slot turns a later copy's arguments into openRequested.
 */
#include "app/single_instance.h"

#include "model/app_folder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quirn {

SingleInstance::SingleInstance(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments) {
  if (!bus_.isConnected() || !bus_.interface()) return Role::alone;
  const auto reply = bus_.interface()->registerService(QString::fromLatin1(kService),
                                                       QDBusConnectionInterface::DontQueueService,
                                                       QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    bus_.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots);
    return Role::owner;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("Open"));
  call << arguments;
  // Blocks this thread for up to 800 ms; an error or a timeout comes back as a message of another
  // type.
  const QDBusMessage answer = bus_.call(call, QDBus::Block, kHandOverTimeoutMs);
  if (answer.type() == QDBusMessage::ReplyMessage) return Role::handedOver;
  return Role::alone;
}

void SingleInstance::Open(const QStringList &arguments) { emit openRequested(arguments); }

}  // namespace quirn
