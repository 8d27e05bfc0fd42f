/*
 * Sends one asynchronous ShowItems call and reduces its outcome to a bool for the caller.
 */
#include "platform/file_manager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

namespace quirn::FileManager {

void showItems(const QDBusConnection &bus, const QString &path, QObject *context, std::function<void(bool)> done) {
  if (!bus.isConnected()) {
    // Queued although the failure is already known, so done never runs inside the caller's own
    // call.
    QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  // Owned by context: if that is destroyed first, the watcher goes too and done is never called.
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done] {
    watcher->deleteLater();
    done(!watcher->isError());
  });
}

}  // namespace quirn::FileManager
