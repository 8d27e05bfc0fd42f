/*
 * Posts desktop notifications over D-Bus and routes the user's clicks and replies back to
 * handlers. post() holds notifications until the server's capabilities are known, then send()
 * issues Notify and records the returned id in issued_, while shownFor_ maps an identifier to the
 * id last recorded for it. The signal slots check the sender and look the id up in issued_, so a
 * response to an id not recorded there is dropped.
 */
#include "platform/notification_responses.h"

#include "model/app_folder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QMetaObject>
#include <QVariantMap>

#include <utility>

namespace quirn {

NotificationResponses::NotificationResponses(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
  // Without a bus the object can still be called: post() and closeAll() return at once and
  // notify() gives 0.
  if (!bus_.isConnected()) return;
  const QString service = QString::fromLatin1(kService), path = QString::fromLatin1(kPath),
                iface = QString::fromLatin1(kInterface);
  bus_.connect(service, path, iface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  bus_.connect(service, path, iface, QStringLiteral("NotificationReplied"), this, SLOT(onReplied(uint, QString)));
  bus_.connect(service, path, iface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

// Blocks for up to 2 seconds to get the server's id, and returns 0 on failure. Unlike send(), it
// passes body and actions on unchanged, always asks for a new notification and leaves shownFor_
// alone, so a later post() does not replace this one.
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
  // Stored even when identifier is nullopt, because respond() needs the entry to reach
  // plainHandler_.
  issued_.insert(reply.value(), identifier);
  return reply.value();
}

// Works one character at a time, so the ampersand of an inserted entity is not escaped again:
// "R&D" becomes "R&amp;D". A server without body-markup gets the text as it is, since it would
// show the entities literally.
QString NotificationResponses::bodyFor(const QString &plain, const QStringList &capabilities) {
  if (!capabilities.contains(QStringLiteral("body-markup"))) return plain;
  QString out;
  out.reserve(plain.size());
  for (const QChar c : plain) {
    if (c == u'&') out += QStringLiteral("&amp;");
    else if (c == u'<') out += QStringLiteral("&lt;");
    else if (c == u'>') out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

void NotificationResponses::post(const Post &notification) {
  if (!bus_.isConnected()) return;
  if (capabilitiesKnown_) {
    send(notification);
    return;
  }
  waiting_ << notification;
  askCapabilities();
}

void NotificationResponses::askCapabilities() {
  // One question serves all the posts waiting; the flag drops when the answer comes, so a failed
  // question can be asked again.
  if (asking_) return;
  asking_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("GetCapabilities"));
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    asking_ = false;
    const QDBusPendingReply<QStringList> reply = *w;
    // No server: nothing is posted and nothing fails; the next post asks again.
    if (reply.isError()) {
      waiting_.clear();
      return;
    }
    capabilities_ = reply.value();
    capabilitiesKnown_ = true;
    // Taken out of waiting_ before sending, in the order posted.
    const QList<Post> queued = std::exchange(waiting_, {});
    for (const Post &p : queued) send(p);
  });
}

void NotificationResponses::send(const Post &n) {
  const bool actions = capabilities_.contains(QStringLiteral("actions"));
  QStringList keys;
  QVariantMap hints = n.hints;
  // Without "actions" the keys stay empty, and the inline reply is left out too, since its button
  // is itself a key and label pair in the same list.
  if (actions) {
    keys = n.actions;
    if (n.inlineReply && capabilities_.contains(QStringLiteral("inline-reply"))) {
      keys << QStringLiteral("inline-reply") << QStringLiteral("Reply");
      hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), n.replyPlaceholder);
      hints.insert(QStringLiteral("x-kde-reply-submit-button-text"), n.replyButton);
    }
  }
  // Reuses the id on record for the same identifier, so the server updates that notification
  // instead of stacking another. If "m1" was shown as 7, the next post for "m1" sends 7; with no
  // record it sends 0, which asks for a new one.
  const uint replaces = n.identifier ? shownFor_.value(*n.identifier, 0) : 0;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  call << QStringLiteral("Quirn") << replaces << QStringLiteral("quirn") << n.summary
       << bodyFor(n.body, capabilities_) << keys << hints << int(-1);
  auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 25000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier = n.identifier](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError() || reply.value() == 0) {
      log(QStringLiteral("quirn: notification not shown"));
      return;
    }
    // Ids are recorded only once the server has answered, as it is the server that chooses them.
    issued_.insert(reply.value(), identifier);
    if (identifier) shownFor_.insert(*identifier, reply.value());
  });
}

// Sends a close for each recorded id without waiting for answers. With both maps cleared, late
// signals for these ids find nothing: respond() ignores them and onClosed() has nothing to remove.
void NotificationResponses::closeAll() {
  if (!bus_.isConnected()) return;
  for (auto it = issued_.cbegin(); it != issued_.cend(); ++it) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface),
                                                       QStringLiteral("CloseNotification"));
    call << it.key();
    bus_.send(call);
  }
  issued_.clear();
  shownFor_.clear();
}

// Gives nullopt both for an unknown id and for a notification issued without an identifier.
std::optional<QString> NotificationResponses::identifierFor(uint id) const {
  const auto it = issued_.constFind(id);
  return it == issued_.constEnd() ? std::nullopt : *it;
}

// Meaningful only inside a slot that D-Bus is delivering, since message() belongs to that
// delivery; a direct call gives false.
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
  // A typed reply shares respond() with the buttons under its own action name, and is the only
  // path that carries text.
  if (fromOwner()) respond(id, QStringLiteral("REPLY"), text);
}

void NotificationResponses::onClosed(uint id, uint) {
  if (!fromOwner()) return;
  // The comparison protects a newer entry: if "m1" has moved from 7 to 9, a late close of 7 leaves
  // 9 in place. take() forgets the closed id either way and yields nullopt for an unknown one.
  if (const auto identifier = issued_.take(id); identifier && shownFor_.value(*identifier) == id)
    shownFor_.remove(*identifier);
}

// Ids missing from issued_ are ignored. A notification without an identifier runs plainHandler_,
// which learns neither action nor text; the others go to handler_ with all three values. Both are
// copied into the queued call, so replacing a handler meanwhile does not affect it.
void NotificationResponses::respond(uint id, const QString &action, const std::optional<QString> &text) {
  if (!issued_.contains(id)) return;
  const std::optional<QString> identifier = issued_.value(id);
  if (!identifier) {
    if (plainHandler_) QMetaObject::invokeMethod(this, [h = plainHandler_] { h(); }, Qt::QueuedConnection);
    return;
  }
  if (!handler_) return;
  // Acknowledged at once; the action runs after this delivery has returned.
  QMetaObject::invokeMethod(
      this, [h = handler_, action, identifier, text] { h(action, *identifier, text); }, Qt::QueuedConnection);
}

}  // namespace quirn
