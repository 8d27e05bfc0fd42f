#pragma once

#include "model/account.h"
#include "model/mail_records.h"
#include "sync/async_lock.h"
#include "sync/attachment_text_queue.h"
#include "sync/connection_worker.h"
#include "sync/imap_session.h"
#include "sync/ingest.h"
#include "sync/poke_handshake.h"
#include "sync/raw_message_cache.h"
#include "sync/sync_host.h"
#include "sync/sync_loop.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quirn {

class HeaderPipeline;

class MailStore;

// Keeps one account in step with its IMAP server: folder discovery, passes
// over the synchronised folders, IDLE on the inbox, rules and classification
// of new mail, bodies, and every change the user makes on the server.
//
// Threads: the sync loop and the push loop each run on a thread of their
// own; the working connection (`client`) and the reading connection
// (`reader`) each live on a worker thread that runs their jobs, so a socket
// is only ever touched by the thread that made it. The blocking operations
// below may be called from any thread except those; each waits for its
// connection's lock, first come first served.
class AccountSync {
public:
  struct Environment {
    SyncHost *host = nullptr;          // required
    MailStore *store = nullptr;        // the shared store when null
    SyncClock *clock = nullptr;        // the boot-time clock when null
    IMAPSessionFactory sessions;       // the IMAP client when empty
    AttachmentTextExtractor attachmentText;  // no text when empty
    QString bodiesDirectory;           // the application folder's Bodies when empty
    std::function<void(const QString &)> log;  // the application log when empty
  };

  AccountSync(const Account &account, Environment environment);
  ~AccountSync();  // stops and waits for both loops
  AccountSync(const AccountSync &) = delete;
  AccountSync &operator=(const AccountSync &) = delete;

  const Account &account() const { return account_; }

  // Starts the sync loop and the push loop once; a second call does nothing.
  void start();
  // Ends both loops promptly, also while a connection blocks in a read or
  // IDLE: the connections are aborted from here. Returns without waiting;
  // the destructor waits. A stopped account is never started again.
  void stop();
  // Asks for a full pass now (or right after the running one).
  void poke();
  // The sync loop's hand-over (exposed for the engine's tests).
  PokeHandshake &handshake() { return handshake_; }

  // ---- Passes (the sync loop's work; blocking) ----
  // When the background body download runs: after the pass (the caller runs
  // loadBody), or beside it. Beside, it starts on the reading connection as
  // soon as the inbox's and the sent folder's rows are stored (the two it
  // picks from) while the other folders are fetched, and finishBodies()
  // waits for it; a failed pass waits for it before the failure leaves. On a
  // new account with mail the reading connection also signs in during the
  // pass.
  enum class Bodies { after, beside };
  void syncAllFolders(Bodies bodies = Bodies::after);
  // Waits for the download the last pass started beside it and rethrows its
  // failure; runs loadBody when the pass started none.
  void finishBodies();
  void discoverFolders();
  void syncFolder(const QString &path, FolderRole role, int limit, bool useRoleLimit);
  void runMigrations();
  // Records the one-time migrations as done when the store holds no mail of
  // the account yet: every row it will hold is classified and indexed by the
  // current rules.
  void markMigrationsDoneIfNoMail();
  void loadBody();

  // ---- Rules on new inbox mail ----
  // Returns the messages still to announce.
  QList<MailMessage> applyRules(const QList<MailMessage> &messages);

  // ---- Bodies ----
  QString rawMessageURL(const QString &messageID) const;
  // Stores the body at once; its attachments' text follows from the queue.
  // `mayWait` lets a background pass wait while the queue is full.
  void storeBody(const MailMessage &message, const QByteArray &raw, bool mayWait = false);
  // Waits until the text of every stored body's attachments is in the index
  // (a one-off pass ends only then).
  void finishAttachmentText();
  QByteArray fetchRawMessage(const MailMessage &message);
  void reindexCachedBodies(const QStringList &ids);

  // ---- Server changes (each through withClient on `client`) ----
  void setServerFlag(const QList<MailMessage> &messages, bool add, const QString &flag);
  void setServerLabel(const QList<MailMessage> &messages, bool add, const QString &label);
  void deleteMessages(const QList<MailMessage> &messages);
  void moveToRole(const QList<MailMessage> &messages, std::optional<FolderRole> role,
                  std::optional<QString> path = std::nullopt);
  void appendMessage(const QByteArray &raw, FolderRole role, const QStringList &flags);

  // ---- Search and immediate sync ----
  QStringList serverSearch(const QString &query, int limit);
  void syncNow(const QString &path);

  // ---- State, for callers and tests ----
  QHash<FolderRole, QString> folderPaths() const;
  bool firstSyncDone() const { return firstSyncDone_; }
  QSet<QString> failedBodies() const;

  // Classification helpers shared with the store's migrations.
  static bool isNoReplyAddress(const QString &address);
  static MailTab isListDomain(const QString &address, const QString &subject, const std::optional<QString> &listID,
                              bool hasListUnsubscribe);

  // The kept-UID cap of a folder role.
  static int roleLimit(FolderRole role);
  // The SINCE date of a search window, "d-MMM-yyyy" in English.
  static QString searchSinceDate(const QDate &today, FolderRole role);

  enum class Connection { client, reader };
  // Runs one job on a connection: lock, connect when needed, run, and after a
  // time-out or a dropped connection reconnect with a fresh credential and
  // run once more; the lock is released on every path. The job runs on the
  // connection's own thread; results travel back through its captures.
  void withClient(Connection which, const std::function<void(IMAPSession &)> &job);

  // Jobs for withClient (the engine's server changes run these).
  void setServerFlagJob(IMAPSession &s, const QList<MailMessage> &messages, bool add, const QString &flag);
  void setServerLabelJob(IMAPSession &s, const QList<MailMessage> &messages, bool add, const QString &label);
  void deleteMessagesJob(IMAPSession &s, const QList<MailMessage> &messages);

  static QHash<QString, QList<MailMessage>> groupByFolder(const QList<MailMessage> &messages);

private:
  struct Conn {
    std::unique_ptr<IMAPSession> session;
    AsyncLock lock;
    ConnectionWorker worker;
  };
  Conn &conn(Connection which) { return which == Connection::client ? *client_ : *reader_; }
  void connectSession(IMAPSession &session);
  void disconnectOnWorker(Connection which);
  void logLine(const QString &line) const;
  std::unique_ptr<IMAPSession> makeSession() const;

  // The new messages as stored, read back only when wantRows.
  // A folder of a full pass writes through the pass's pipeline, which the
  // pass drains; elsewhere the job has a pipeline of its own.
  void syncFolderInPass(const QString &path, FolderRole role, int limit, bool useRoleLimit, HeaderPipeline *pass);
  QList<MailMessage> folderJob(IMAPSession &s, const QString &path, FolderRole role, int cap, bool isGmail,
                               bool wantRows, HeaderPipeline &pipeline, bool ownPipeline);
  // The steps of folderJob, in the order it runs them.
  struct StoredFolder {
    IMAPSelectResult status;
    QSet<qint64> local;  // the stored UIDs still valid for the folder
  };
  // Selects the folder while the store is read; rows of an older UIDVALIDITY
  // and rows under numbers that are no UID are dropped.
  StoredFolder readStoredState(IMAPSession &s, const QString &path, HeaderPipeline &pipeline);
  // The server's searches made into the kept window (chooseWindow).
  QList<qint64> searchWindow(IMAPSession &s, FolderRole role, int cap);
  // Drops the stored rows the server no longer has, from `local` too; the
  // stored rows outside the window it still has are returned.
  QList<qint64> dropVanished(IMAPSession &s, const QString &path, const QList<qint64> &kept, QSet<qint64> &local);
  void refreshFlags(IMAPSession &s, const QString &path, const QList<qint64> &known);
  // Fetches the fresh headers into the pipeline; the built rows come back
  // only when wantRows and drain (the pipeline is drained first).
  QList<MailMessage> ingestHeaders(IMAPSession &s, const QString &path, FolderRole role, bool isGmail,
                                   bool wantRows, const QList<qint64> &fresh, HeaderPipeline &pipeline, bool drain);
  // Replaces built rows by the rows as stored.
  void readBack(QList<MailMessage> &stored);
  // The folder's UIDVALIDITY and highest kept UID: written now, or after the
  // folder's rows in the pipeline.
  void recordWindow(HeaderPipeline &pipeline, const QString &path, qint64 uidValidity, qint64 highestUID, bool now);
  // Drops a folder's rows and their cached raw messages.
  void resetFolder(const QString &account, const QString &path);
  void gmailPasses(IMAPSession &s, const QString &path, const QList<qint64> &kept, const QList<qint64> &fresh);
  void selectUnlessSelected(IMAPSession &s, const QString &path);
  // The pipeline of the full pass under way, if any.
  std::shared_ptr<HeaderPipeline> passPipeline() const;
  void prefetchAndAnnounce(const QList<MailMessage> &stored);
  // Writes raw messages to the cache, as RawMessageCache::write. A row may
  // say its body is loaded only once its file is written, so a failed file
  // leaves the row to a later download. A run of failures is logged once.
  // Staged files (null where none) are taken as they are, in place of writing their bytes again.
  QList<bool> cacheRaw(const QList<std::pair<QString, QByteArray>> &files,
                       const std::vector<RawMessageCache::StagedFile> &staged = {});
  bool cacheRaw(const QString &messageID, const QByteArray &raw);
  // A new account's first bodies, fetched on the reading connection from the
  // built rows of the inbox and the sent folder while those rows are still
  // being written. The download takes its bodies from here; they are written
  // to the cache and marked loaded only there, once their rows exist.
  struct EarlyBodies {
    struct Seen {
      QString id, folder;
      qint64 uid = 0, size = 0;
      QDateTime date;
    };
    std::mutex mutex;
    QList<Seen> seen;                  // the built rows' candidates, as the builder saw them
    QHash<QString, QByteArray> bodies;  // by message id
    // Their files, on the disk but not yet named, by message id.
    QHash<QString, RawMessageCache::StagedFile> files;
    std::shared_future<void> fetched;   // the fetch, once started
  };
  std::shared_ptr<EarlyBodies> passEarlyBodies() const;
  void fetchEarlyBodies(EarlyBodies &early);
  // Waits for the early fetch, if one was started, and drops it.
  void dropEarlyBodies();
  std::optional<QByteArray> fetchBodyJob(IMAPSession &s, const MailMessage &message);
  // A read-only connection to the store's file for a folder's stored state,
  // which then never waits for the pass's writes to other folders; the
  // store itself where no second connection can be had.
  MailStore &stateReader();
  SenderFacts senderFacts() const;

  void runSyncLoop();
  void runIdleLoop();

  Account account_;
  SyncHost *host_;
  MailStore *store_;
  SyncClock *clock_;
  IMAPSessionFactory sessions_;
  std::unique_ptr<AttachmentTextQueue> attachmentText_;  // null without an extractor
  RawMessageCache cache_;
  std::function<void(const QString &)> log_;

  PokeHandshake handshake_;
  std::unique_ptr<Conn> client_;
  std::unique_ptr<Conn> reader_;

  mutable std::mutex stateMutex_;  // folderPaths, failedBodies, the push session, the pass pipeline and its
                                   // body download, windowLows
  QHash<FolderRole, QString> folderPaths_;
  QSet<QString> failedBodies_;
  IMAPSession *push_ = nullptr;
  std::shared_ptr<HeaderPipeline> passPipeline_;
  std::future<void> passBodies_;  // the download a pass started beside it
  std::shared_ptr<EarlyBodies> earlyBodies_;  // a new account's pass only
  std::function<void()> inboxSelected_;       // run by the pass once its inbox SELECT counted mail
  std::optional<IMAPSelectResult> lastInboxStatus_;  // as the last pass selected it
  QHash<QString, qint64> windowLows_;  // folder path -> lowest UID of its last checked window
  std::once_flag stateReaderOpened_;
  std::unique_ptr<MailStore> stateReader_;
  std::atomic<bool> firstSyncDone_ = false;
  std::atomic<bool> cacheFailing_ = false;  // the last cache write failed, and that was logged

  std::mutex startMutex_;
  bool started_ = false;
  std::thread loopThread_;
  std::thread idleThread_;
  std::thread reindexThread_;
};

} // namespace quirn
