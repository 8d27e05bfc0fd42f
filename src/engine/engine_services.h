#pragma once
// The neighbours that the engine calls but other areas own: the daily brief,
// the settings backup, the menu-bar count, the new-mail announcer, the beep,
// and the settings the engine reads. Each answers like its owner's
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
  // A desktop notification with a title and a body; a click opens the
  // message with row id `messageID`, or without one the main window.
  virtual void postNotification(const QString &title, const QString &body, const std::optional<QString> &messageID) {}

  // The settings the engine reads. These answers are the settings' own
  // defaults; the application's services read the user's settings.
  virtual bool smartInbox() const { return true; }
  virtual bool dockBadge() const { return true; }
  virtual bool liveSync() const { return true; }
  virtual qint64 undoSendSeconds() const { return 10; }
  virtual qint64 reminderDays() const { return 3; }
  // Whether AI applications may change mail (their queued requests).
  virtual bool mcpAllowActions() const { return false; }
};

}  // namespace quirn
