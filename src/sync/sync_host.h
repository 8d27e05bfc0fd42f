#pragma once

#include "model/account.h"
#include "model/mail_records.h"
#include "sync/account_sync_state.h"

#include <QList>
#include <QString>

namespace quirn {

// What an account's synchronisation needs of the application around it: the
// secret for each new connection and the places it reports to. Called on
// the account's worker threads; an implementation that must run on the GUI
// thread hops there itself.
class SyncHost {
public:
  virtual ~SyncHost();

  // The password or a current OAuth access token; throws MailNetError::auth
  // when there is none. Fetched afresh for every new connection.
  virtual QString credential(const Account &account) = 0;
  // Stored mail changed; the engine coalesces these.
  virtual void scheduleChange() = 0;
  virtual void updateSyncState(const QString &accountID, const AccountSyncState &state) = 0;
  // Fresh inbox mail to announce.
  virtual void presentNewMail(const QList<MailMessage> &messages) = 0;
};

// The text of a message's attachments for the full-text index. Extraction
// belongs to the AI assistant; until it is plugged in, attachments add no text.
using AttachmentTextExtractor = std::function<QString(const QList<Attachment> &)>;

} // namespace quirn
