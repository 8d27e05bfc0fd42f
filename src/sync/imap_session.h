#pragma once

#include "model/account.h"
#include "protocols/imap_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quirn {

// The IMAP operations synchronisation uses, over one connection. Every text
// that comes from users or servers (folder names, labels, search text) is
// passed as a value and encoded by the session as a quoted string or literal,
// never pasted into a command. Answers are the protocol layer's own types;
// an `IMAPListItem::path` stays in modified UTF-7, used unchanged in later
// commands. All calls but abort() are made on the one thread that owns the
// session; failures are MailNetError.
class IMAPSession {
public:
  virtual ~IMAPSession();

  virtual bool isConnected() const = 0;
  // Drops any open connection, then connects and signs in with the secret.
  virtual void connect(const QString &secret) = 0;
  // Closes and forgets the connection, the selected folder and IDLE; safe
  // when not connected.
  virtual void disconnect() = 0;
  // Safe from any thread: makes a read, write or IDLE that blocks on the
  // owning thread fail at once, so stop() never waits for a silent server.
  virtual void abort() = 0;

  virtual bool hasCapability(const QString &name) const = 0;
  virtual QList<IMAPListItem> list() = 0;
  virtual IMAPSelectResult select(const QString &path, bool readOnly) = 0;
  virtual std::optional<QString> selected() const = 0;

  // UID SEARCH with criteria this program builds itself (dates, ALL, UID
  // sets, fixed X-GM-RAW terms): never user text.
  virtual QList<qint64> uidSearch(const QString &criteria) = 0;
  // The user's search text: X-GM-RAW on Gmail servers that offer it, else
  // subject, sender or text.
  virtual QList<qint64> searchServer(const QString &query, bool gmail) = 0;

  virtual QList<IMAPFetched> fetchFlags(const QList<qint64> &uids) = 0;
  virtual QList<IMAPFetched> fetchHeaders(const QList<qint64> &uids) = 0;
  // fetchHeaders of each chunk, handed to `each` in order; a session may ask
  // for the next chunk before the answer to the one before is read.
  virtual void fetchHeaderChunks(const QList<QList<qint64>> &chunks,
                                 const std::function<void(QList<IMAPFetched>)> &each) {
    for (const QList<qint64> &chunk : chunks) each(fetchHeaders(chunk));
  }
  // The raw message, without setting \Seen; nullopt when the UID is gone.
  virtual std::optional<QByteArray> fetchBody(qint64 uid) = 0;
  // Several raw messages by UID, one command where the session can; the
  // UIDs the server has not are missing.
  virtual QMap<qint64, QByteArray> fetchBodies(const QList<qint64> &uids) {
    QMap<qint64, QByteArray> out;
    for (qint64 uid : uids)
      if (std::optional<QByteArray> raw = fetchBody(uid)) out.insert(uid, std::move(*raw));
    return out;
  }

  virtual void storeFlags(const QList<qint64> &uids, bool add, const QStringList &flags) = 0;
  virtual void storeGmailLabels(const QList<qint64> &uids, bool add, const QStringList &labels) = 0;
  // Old UID to new UID as the server reported it (empty when it did not).
  virtual QMap<qint64, qint64> move(const QList<qint64> &uids, const QString &destination) = 0;
  // Removes exactly these UIDs (already marked \Deleted) and no other
  // message: without UIDPLUS a plain EXPUNGE is sent only when no other
  // message of the folder is marked \Deleted.
  virtual void expunge(const QList<qint64> &uids) = 0;
  virtual void append(const QString &path, const QByteArray &raw, const QStringList &flags) = 0;
  virtual void createMailbox(const QString &name) = 0;

  // True when the server reported a change within `seconds`.
  virtual bool idle(double seconds) = 0;
  virtual void noop() = 0;

  // Modified UTF-7 (RFC 3501) to text; never fails.
  virtual QString decodeMailboxName(const QString &name) const = 0;
};

using IMAPSessionFactory = std::function<std::unique_ptr<IMAPSession>(const Account &)>;

} // namespace quirn
