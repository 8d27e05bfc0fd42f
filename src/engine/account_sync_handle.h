#pragma once
// What the engine needs of one account's synchronisation actor. AccountSync
// implements it; the engine owns one per running account. Every operation
// returns at once; the futures finish on the actor's own thread and fail with
// the MailNetError of the server work (after its one reconnect and retry).

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quirn {

struct MailMessage;
enum class FolderRole;

class AccountSyncHandle {
 public:
  virtual ~AccountSyncHandle() = default;

  virtual void start() = 0;
  virtual void stop() = 0;
  // Begin the next pass now.
  virtual void poke() = 0;
  // One immediate synchronisation of one folder.
  virtual void syncNow(const QString &path) = 0;

  // Resolves the destination (a role, or a chosen folder path), moves the
  // messages on the server and re-keys or drops the local rows.
  virtual QFuture<void> moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                                   std::optional<QString> path) = 0;
  // Adds or removes one IMAP flag ("\\Seen", "\\Flagged", ...) per folder.
  virtual QFuture<void> setServerFlag(const QList<MailMessage> &messages, const QString &flag, bool add) = 0;
  // Adds or removes one Gmail label.
  virtual QFuture<void> setServerLabel(const QList<MailMessage> &messages, const QString &label, bool add) = 0;
  // \Deleted and expunge on the server, then the local rows go.
  virtual QFuture<void> deleteMessages(const QList<MailMessage> &messages) = 0;
  // Ids of stored messages matching the query on the server (at most limit).
  virtual QFuture<QStringList> serverSearch(const QString &query, int limit) = 0;
  // The raw message: cached bytes, or fetched on the reading connection.
  virtual QFuture<QByteArray> fetchRawMessage(const MailMessage &message) = 0;
  // Files a finished message in the folder of `role` with the flags (a Sent
  // copy, a draft). Fails unless the actor can write to its server.
  virtual QFuture<void> appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags);
};

}  // namespace quirn
