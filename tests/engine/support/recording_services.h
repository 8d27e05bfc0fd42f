#pragma once
// Neighbour services that write each call into one shared log, so a test can
// read the order in which the engine called them.

#include "engine/engine_services.h"
#include "model/mail_records.h"
#include "settings/prefs.h"

#include <QStringList>

namespace quirn::test {

class RecordingServices : public EngineServices {
 public:
  QStringList calls;
  QList<QList<MailMessage>> presented;
  QList<int> statusCounts;
  bool live = true;
  bool smart = true;
  bool badge = true;

  void dailyBriefNotify() override { calls << "brief"; }
  void backupIfNeeded() override { calls << "backup"; }
  void restoreIfNewer() override { calls << "restore"; }
  void applyPendingSnoozes() override { calls << "pendingSnoozes"; }
  void presentNewMail(const QList<MailMessage> &messages, const std::optional<QString> &reason) override {
    calls << "present:" + reason.value_or("");
    presented << messages;
  }
  void statusBarUpdate(int unread) override { statusCounts << unread; }
  void beep() override { calls << "beep"; }
  QList<QPair<QString, QString>> notifications;
  QList<std::optional<QString>> notifiedMessages;
  void postNotification(const QString &title, const QString &body, const std::optional<QString> &messageID) override {
    notifications << qMakePair(title, body);
    notifiedMessages << messageID;
  }
  bool smartInbox() const override { return smart; }
  bool dockBadge() const override { return badge; }
  bool liveSync() const override { return live; }
  // The tests change these through the user's settings, as the application's
  // services read them.
  qint64 undoSendSeconds() const override { return Prefs::shared().undoSendSeconds(); }
  qint64 reminderDays() const override { return Prefs::shared().reminderDays(); }
  bool mcpAllowActions() const override { return Prefs::shared().mcpAllowActions(); }
};

}  // namespace quirn::test
