#include "app/app_services.h"

#include "model/app_folder.h"
#include "platform/notification_responses.h"
#include "settings/prefs.h"

namespace quirn {

void AppServices::postNotification(const QString &title, const QString &body) {
  if (notifications_.notify(title, body, std::nullopt) == 0) log(QStringLiteral("quirn: notification not shown"));
}

bool AppServices::smartInbox() const { return Prefs::shared().smartInbox(); }
bool AppServices::dockBadge() const { return Prefs::shared().dockBadge(); }
bool AppServices::liveSync() const { return Prefs::shared().liveSync(); }
qint64 AppServices::undoSendSeconds() const { return Prefs::shared().undoSendSeconds(); }
qint64 AppServices::reminderDays() const { return Prefs::shared().reminderDays(); }
bool AppServices::mcpAllowActions() const { return Prefs::shared().mcpAllowActions(); }

}  // namespace quirn
