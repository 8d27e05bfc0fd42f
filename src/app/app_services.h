#pragma once
// The engine's neighbours as the application provides them. Desktop
// notifications go through NotificationResponses, so every id the server
// hands out is remembered where responses are checked against it. The
// settings backup runs on the application's store and account list.

#include "engine/engine_services.h"

#include <memory>

namespace quirn {

class CloudBackup;
class MailEngine;
class NotificationResponses;

class AppServices : public EngineServices {
 public:
  explicit AppServices(NotificationResponses &notifications);
  ~AppServices() override;

  // Without waiting for the server; a click opens the message, or brings the
  // main window forward when there is none.
  void postNotification(const QString &title, const QString &body, const std::optional<QString> &messageID) override;

  // "Your brief for today" when it is due, routed as "brief": a click opens
  // the brief.
  void dailyBriefNotify() override;
  // The engine the brief counts with; the shared one unless set.
  void setEngine(MailEngine *engine) { engine_ = engine; }

  // Through the new-mail presenter.
  void presentNewMail(const QList<MailMessage> &messages, const std::optional<QString> &reason) override;

  // The user's settings.
  bool smartInbox() const override;
  bool dockBadge() const override;
  bool liveSync() const override;
  qint64 undoSendSeconds() const override;
  qint64 reminderDays() const override;
  bool mcpAllowActions() const override;
  void backupIfNeeded() override;
  void restoreIfNewer() override;
  void applyPendingSnoozes() override;
  // The tray item's count.
  void statusBarUpdate(int unread) override;

  // Made on first use, over the shared store and account list.
  CloudBackup &cloudBackup();

 private:
  NotificationResponses &notifications_;
  MailEngine *engine_ = nullptr;
  std::unique_ptr<CloudBackup> backup_;
};

}  // namespace quirn
