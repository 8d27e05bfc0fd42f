#pragma once
// The neighbours that the engine calls but other areas own: the daily brief,
// the settings backup, the menu-bar count, the new-mail announcer, the beep,
// and the three settings the engine reads. Each answers like its owner's
// default until the owner installs its own implementation, so the engine runs
// (and is tested) before those areas exist.

#include <QList>
#include <QString>

#include <optional>

namespace quirn {

struct MailMessage;

class EngineServices {
 public:
  virtual ~EngineServices() = default;

  // Daily brief notification; decides itself whether one is due.
  virtual void dailyBriefNotify() {}
  // One-way settings backup when one is due.
  virtual void backupIfNeeded() {}
  // Two-way settings exchange with the backup (live sync).
  virtual void restoreIfNewer() {}
  // Snoozes restored from a backup, applied to messages that now exist.
  virtual void applyPendingSnoozes() {}
  // Announces messages as new mail; `reason` replaces the usual text.
  virtual void presentNewMail(const QList<MailMessage> &messages, const std::optional<QString> &reason) {}
  // The menu-bar item's unread count.
  virtual void statusBarUpdate(int unread) {}
  // The system beep for an undo or redo with nothing to do.
  virtual void beep() {}
  // A desktop notification with a title and a body (the new-mail presenter's).
  virtual void postNotification(const QString &title, const QString &body) {}

  // Settings read by the engine: the user's settings (Prefs).
  virtual bool smartInbox() const;
  virtual bool dockBadge() const;
  virtual bool liveSync() const;
};

}  // namespace quirn
