#pragma once
// Shows a file or folder selected in the desktop's file manager, through the
// FileManager1 service on the bus.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace quirn::FileManager {

// Asks the bus's file manager to show `path` selected; `done` hears whether
// it accepted (on the calling thread, later). Never blocks.
void showItems(const QDBusConnection &bus, const QString &path, QObject *context, std::function<void(bool)> done);

}  // namespace quirn::FileManager
