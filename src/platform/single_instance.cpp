#include "platform/single_instance.h"

#include "model/app_folder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quirn {

SingleInstance::SingleInstance(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), intents_(new IntentsAdaptor(bus_, this)) {}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, int handOverTimeoutMs) {
  if (!bus_.isConnected() || !bus_.interface()) return Role::alone;
  const QString service = QString::fromLatin1(kService);
  lastError_.clear();
  // A few rounds: an owner that quits while we wait leaves the name free.
  for (int round = 0; round < 3; ++round) {
    const auto reply = bus_.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      bus_.registerObject(QString::fromLatin1(kPath), this,
                          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors);
      return Role::owner;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Open"));
    call << arguments;
    const QDBusMessage answer = bus_.call(call, QDBus::Block, handOverTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) return Role::handedOver;
    lastError_ = answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
    // Still owned: the owner is there and did not answer in time. Otherwise
    // it went away before answering, and the name is worth another try.
    const auto owned = bus_.interface()->isServiceRegistered(service);
    if (!owned.isValid() || owned.value()) return Role::unanswered;
  }
  return Role::unanswered;
}

void SingleInstance::release() {
  if (!bus_.isConnected() || !bus_.interface()) return;
  bus_.unregisterObject(QString::fromLatin1(kPath));
  bus_.interface()->unregisterService(QString::fromLatin1(kService));
}

void SingleInstance::Open(const QStringList &arguments) { emit openRequested(arguments); }

}  // namespace quirn
