#pragma once
// The engine's neighbours as the application provides them. Desktop
// notifications go through NotificationResponses, so every id the server
// hands out is remembered where responses are checked against it.

#include "engine/engine_services.h"

namespace quirn {

class NotificationResponses;

class AppServices : public EngineServices {
 public:
  explicit AppServices(NotificationResponses &notifications) : notifications_(notifications) {}

  // Carries no identifier: a click on it is acknowledged and nothing else.
  void postNotification(const QString &title, const QString &body) override;

  // The user's settings.
  bool smartInbox() const override;
  bool dockBadge() const override;
  bool liveSync() const override;
  qint64 undoSendSeconds() const override;
  qint64 reminderDays() const override;
  bool mcpAllowActions() const override;

 private:
  NotificationResponses &notifications_;
};

}  // namespace quirn
