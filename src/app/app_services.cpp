#include "app/app_services.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "integration/cloud_backup.h"
#include "integration/new_mail_presenter.h"
#include "model/app_folder.h"
#include "platform/notification_responses.h"
#include "platform/status_bar.h"
#include "settings/prefs.h"
#include "settings/service_hooks.h"
#include "store/mail_store.h"
#include "ui/dashboards/daily_brief_notice.h"

namespace quirn {

AppServices::AppServices(NotificationResponses &notifications) : notifications_(notifications) {
  // Turning the daily backup on writes one at once.
  ServiceHooks::setCloudBackup([this] { cloudBackup().backup(); });
}

AppServices::~AppServices() { ServiceHooks::setCloudBackup({}); }

void AppServices::postNotification(const QString &title, const QString &body, const std::optional<QString> &messageID) {
  NotificationResponses::Post p;
  p.summary = title;
  p.body = body;
  p.identifier = messageID;
  p.actions = {QString::fromLatin1(NotificationResponses::kDefaultAction), QStringLiteral("Open")};
  notifications_.post(p);
}

void AppServices::dailyBriefNotify() {
  const std::optional<DailyBriefNotice::Notice> notice =
      DailyBriefNotice::due(engine_ ? *engine_ : MailEngine::shared(), Prefs::shared());
  if (!notice) return;
  NotificationResponses::Post p;
  p.summary = notice->title;
  p.body = notice->body;
  p.identifier = QStringLiteral("brief");
  p.actions = {QString::fromLatin1(NotificationResponses::kDefaultAction), QStringLiteral("Open")};
  notifications_.post(p);
}

void AppServices::presentNewMail(const QList<MailMessage> &messages, const std::optional<QString> &reason) {
  NewMailPresenter::shared().present(messages, reason);
}

bool AppServices::smartInbox() const { return Prefs::shared().smartInbox(); }
bool AppServices::dockBadge() const { return Prefs::shared().dockBadge(); }
bool AppServices::liveSync() const { return Prefs::shared().liveSync(); }
qint64 AppServices::undoSendSeconds() const { return Prefs::shared().undoSendSeconds(); }
qint64 AppServices::reminderDays() const { return Prefs::shared().reminderDays(); }
bool AppServices::mcpAllowActions() const { return Prefs::shared().mcpAllowActions(); }
void AppServices::statusBarUpdate(int unread) { StatusBar::shared().update(unread); }

CloudBackup &AppServices::cloudBackup() {
  if (!backup_) {
    CloudBackup::Hooks hooks;
    hooks.reloadSettings = [] { Prefs::shared().reloadFromDefaults(); };
    hooks.scheduleChange = [] { MailEngine::shared().scheduleChange(); };
    backup_ = std::make_unique<CloudBackup>(MailStore::shared(), AccountStore::shared(), std::move(hooks));
    // The engine's tick runs its passes on the GUI thread.
    backup_->setWritesInBackground(true);
  }
  return *backup_;
}

void AppServices::backupIfNeeded() { cloudBackup().backupIfNeeded(); }

void AppServices::restoreIfNewer() { cloudBackup().restoreIfNewer(); }

void AppServices::applyPendingSnoozes() { cloudBackup().applyPendingSnoozes(); }

}  // namespace quirn
