#include "app/app_services.h"

#include "model/app_folder.h"
#include "platform/notification_responses.h"

namespace quirn {

void AppServices::postNotification(const QString &title, const QString &body) {
  if (notifications_.notify(title, body, std::nullopt) == 0) log(QStringLiteral("quirn: notification not shown"));
}

}  // namespace quirn
