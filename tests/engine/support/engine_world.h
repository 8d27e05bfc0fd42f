#pragma once
// An engine over a fresh database of its own, on a manual clock, with
// recording neighbours and a fake synchronisation actor per account.

#include "engine/mail_engine.h"
#include "store/mail_store.h"
#include "support/fake_sync.h"
#include "support/qt_print.h"
#include "support/manual_clock.h"
#include "support/recording_services.h"

#include <map>
#include <memory>

namespace quirn::test {

struct EngineWorld {
  explicit EngineWorld(const QString &name, QStringList accountIDs = {"acct1"});

  ManualClock clock;
  RecordingServices services;
  QString dbPath;
  std::unique_ptr<MailStore> store;
  std::unique_ptr<MailEngine> engine;
  QList<Account> accounts;
  std::map<QString, std::shared_ptr<FakeSync>> syncs;

  // A new engine over the same database (a restart of the program).
  void restart();
  FakeSync &sync(const QString &account = "acct1") { return *syncs.at(account); }

  // Stores a message; the thread id defaults to the subject.
  // `tweak` sets further fields before the row is written.
  MailMessage put(const QString &account, const QString &folder, qint64 uid, const QString &subject,
                  FolderRole role = FolderRole::inbox, const std::function<void(MailMessage &)> &tweak = {});
  void setSnooze(const QString &id, const QDateTime &until);
  std::optional<MailMessage> get(const QString &id) { return store->message(id); }
  QStringList subjects(const QList<MailMessage> &rows) const;
  // Runs the queued continuations of finished server work.
  void settle();
};

Account makeAccount(const QString &id, const QString &email, bool enabled = true);

}  // namespace quirn::test
