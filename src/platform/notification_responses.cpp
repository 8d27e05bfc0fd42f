#include "platform/notification_responses.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaObject>
#include <QVariantMap>

namespace quirn {

NotificationResponses::NotificationResponses(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  const QString service = QString::fromLatin1(kService), path = QString::fromLatin1(kPath),
                iface = QString::fromLatin1(kInterface);
  bus_.connect(service, path, iface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  bus_.connect(service, path, iface, QStringLiteral("NotificationReplied"), this, SLOT(onReplied(uint, QString)));
  bus_.connect(service, path, iface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

uint NotificationResponses::notify(const QString &summary, const QString &body,
                                   const std::optional<QString> &identifier, const QStringList &actions) {
  if (!bus_.isConnected()) return 0;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  QVariantMap hints;
  call << QStringLiteral("Quirn") << uint(0) << QStringLiteral("quirn") << summary << body << actions << hints
       << int(-1);
  const QDBusReply<uint> reply = bus_.call(call, QDBus::Block, 2000);
  if (!reply.isValid() || reply.value() == 0) return 0;
  issued_.insert(reply.value(), identifier);
  return reply.value();
}

std::optional<QString> NotificationResponses::identifierFor(uint id) const {
  const auto it = issued_.constFind(id);
  return it == issued_.constEnd() ? std::nullopt : *it;
}

bool NotificationResponses::fromOwner() const {
  // The match rule names the service, but a signal is only as good as its
  // sender: compare the unique name on this very message with the owner now.
  if (!calledFromDBus() || !bus_.interface()) return false;
  const QDBusReply<QString> owner = bus_.interface()->serviceOwner(QString::fromLatin1(kService));
  return owner.isValid() && !owner.value().isEmpty() && message().service() == owner.value();
}

void NotificationResponses::onActionInvoked(uint id, const QString &action) {
  if (fromOwner()) respond(id, action, std::nullopt);
}

void NotificationResponses::onReplied(uint id, const QString &text) {
  if (fromOwner()) respond(id, QStringLiteral("REPLY"), text);
}

void NotificationResponses::onClosed(uint id, uint) {
  if (fromOwner()) issued_.remove(id);
}

void NotificationResponses::respond(uint id, const QString &action, const std::optional<QString> &text) {
  if (!issued_.contains(id)) return;
  const std::optional<QString> identifier = issued_.value(id);
  if (!identifier) return;
  if (!handler_) return;
  // Acknowledged at once; the action runs after this delivery has returned.
  QMetaObject::invokeMethod(
      this, [h = handler_, action, identifier, text] { h(action, *identifier, text); }, Qt::QueuedConnection);
}

}  // namespace quirn
