#pragma once
// The engine behind every view: one object on the GUI thread for the whole
// run. It starts the accounts' synchronisation, turns change reports into one
// revision step per 150 ms, answers list and count queries, applies message
// actions locally at once (with a toast and undo) and sends them to the
// server behind, and runs a one-second tick with its periodic duties.
// Other threads reach it with QMetaObject::invokeMethod(..., Qt::QueuedConnection).

#include "engine/count_memo.h"
#include "engine/kept_pages.h"
#include "engine/engine_clock.h"
#include "engine/engine_services.h"
#include "engine/outbox.h"
#include "engine/outbox_transport.h"
#include "engine/pending_moves.h"
#include "engine/undo_history.h"
#include "model/account.h"
#include "model/invitation.h"
#include "model/mail_records.h"
#include "model/mailbox.h"
#include "sync/account_sync_state.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace quirn {

class AccountSyncHandle;
class LauncherBadge;
class MailStore;
struct MessageBuilder;
class SleepWatcher;
struct MailboxQueryContext;

class MailEngine : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
  Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastChanged)
  Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
  Q_PROPERTY(QString toastSymbol READ toastSymbol NOTIFY toastChanged)
  Q_PROPERTY(bool toastUndoable READ toastUndoable NOTIFY toastChanged)
  Q_PROPERTY(QVariantMap syncStatus READ syncStatusMap NOTIFY statusChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  Q_PROPERTY(int sendingCount READ sendingCount NOTIFY sendingCountChanged)
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)

 public:
  // The notice at the foot of the main window. Two toasts are the same
  // notice when their ids are equal.
  struct Toast {
    QUuid id = QUuid::createUuid();
    QString text;
    QString symbol;
    bool undoable = false;
    QDateTime expires;
    bool operator==(const Toast &o) const { return id == o.id; }
  };

  // Per account: idle with the end of the last good pass, error with its
  // text, or syncing. The same record the synchronisation reports.
  using SyncState = AccountSyncState;

  using UndoEntry = quirn::UndoEntry;

  // A move held back for undo.
  using PendingMove = PendingMoves::Move;

  using SyncFactory = std::function<std::shared_ptr<AccountSyncHandle>(const Account &)>;

  // At most this many actions can be undone.
  static constexpr int kUndoLimit = UndoHistory::kLimit;
  static constexpr int kChangeWindowMs = 150;
  static constexpr int kRefreshLimitMs = 45'000;
  static constexpr int kWakeDelayMs = 5'000;
  static constexpr int kDutyEveryTicks = 30;
  // Snoozed mail is woken this many messages at a time.
  static constexpr int kWakePage = 300;
  static constexpr int kHoldBackMs = 6'000;
  // How long a quit waits for the held-back moves before it goes on anyway;
  // what did not reach the server by then is sent at the next start.
  static constexpr int kFlushLimitMs = 10'000;

  // Creating the engine starts nothing: no timer, no bus, no network.
  explicit MailEngine(EngineClock &clock = SystemClock::shared(), EngineServices *services = nullptr,
                      QObject *parent = nullptr);
  ~MailEngine() override;

  static MailEngine &shared();

  // Installs the neighbours' implementations (the shell does this at start).
  void setServices(EngineServices *services);
  EngineServices &services() const { return *services_; }
  EngineClock &clock() const { return clock_; }
  // The store the engine reads and writes; MailStore::shared() unless set.
  void setStore(MailStore *store);
  MailStore &store();
  // Makes the store's missing list indexes on a helper thread of its own
  // connection: on a large file that takes seconds, and the window must not
  // wait for it. Until they are there the lists and counts use the schema's
  // other indexes (slower, same answers); once they are, views query again.
  // The shell calls it after the window's first frame; later calls, and
  // calls while every index is there, do nothing.
  void makeListIndexes();
  bool makingListIndexes() const { return indexMaker_.joinable(); }
  // The account list in stored order (the account store hands it over on
  // every change).
  void setAccounts(const QList<Account> &accounts);
  const QList<Account> &accounts() const { return accounts_; }
  // Makes the synchronisation actor of an account.
  void setSyncFactory(SyncFactory factory) { syncFactory_ = std::move(factory); }

  // Starts synchronisation of every enabled account, hides the moves that a
  // previous run left unsent (each account sends them after its first good
  // pass), wakes mail whose snooze ended meanwhile, then
  // starts the timer and the wake handling. Called once, when launching has
  // finished; a second call does nothing.
  void start();
  bool isStarted() const { return started_; }
  // The one-second tick: outbox, toast expiry, and every 30th tick the
  // periodic duties. Driven by the timer that start() makes.
  void tick();
  qint64 tickCount() const { return tickCount_; }

  // ---- Toast ----
  const std::optional<Toast> &toast() const { return toast_; }
  void setToast(const std::optional<Toast> &toast);
  // A new notice expiring seconds from now.
  void showToast(const QString &text, const QString &symbol, bool undoable, int seconds);
  bool hasToast() const { return toast_.has_value(); }
  QString toastText() const { return toast_ ? toast_->text : QString(); }
  QString toastSymbol() const { return toast_ ? toast_->symbol : QString(); }
  bool toastUndoable() const { return toast_ && toast_->undoable; }

  // ---- Change notification ----
  qint64 revision() const { return revision_; }
  // Stored mail changed; views will query again after at most 150 ms.
  Q_INVOKABLE void scheduleChange();
  bool changeScheduled() const { return changeScheduled_; }

  // ---- Sync states and refresh ----
  const QHash<QString, SyncState> &status() const { return status_; }
  QVariantMap syncStatusMap() const;
  void updateSyncState(const QString &accountID, const SyncState &state);
  const QHash<QString, QDateTime> &cycleStart() const { return cycleStart_; }
  // Asks every running account for new mail. A user-started refresh is shown
  // as running until every account finished a pass begun after it, or 45 s.
  Q_INVOKABLE void refresh(bool userInitiated);
  std::optional<QDateTime> refreshingSince() const { return refreshingSince_; }
  bool refreshing() const { return refreshingSince_.has_value(); }
  void syncAccountNow(const QString &accountID, const QString &path);
  // Starts an account's synchronisation unless it runs already.
  void syncAccount(const Account &account);
  void stopSync(const QString &accountID);
  // Adds a running account's actor; nothing when one runs already.
  void addSyncer(const QString &accountID, std::shared_ptr<AccountSyncHandle> syncer);
  // The raw message; fails with "This account is turned off." without a
  // running account.
  QFuture<QByteArray> rawMessage(const MailMessage &message);
  std::shared_ptr<AccountSyncHandle> syncer(const QString &accountID) const;
  QStringList runningAccounts() const;

  // Each text as an SQL string literal (apostrophes doubled).
  static QStringList sqlQuotedList(const QSet<QString> &values);

  // ---- Lists, counts and search ----
  // One row per conversation (per message for sent and drafts), newest first.
  QList<MailMessage> messages(const Mailbox &mailbox, const std::optional<QString> &account = std::nullopt,
                              int limit = 400);
  // Conversations (messages for snoozed); 0 for views without a count.
  qint64 count(const Mailbox &mailbox, bool unreadOnly, const std::optional<QString> &account = std::nullopt);
  // Whether `messages` would list anything, without reading a row.
  bool hasMessages(const Mailbox &mailbox, const std::optional<QString> &account = std::nullopt);
  // count(label(name), true, account) of each name, in one read of the store.
  QList<qint64> unreadLabelCounts(const QStringList &names, const std::optional<QString> &account = std::nullopt);
  // count(mailbox, true, account) of each inbox view (all inboxes, important,
  // other, tabs, an account's inbox), in one read of the store.
  QList<qint64> inboxUnreadCounts(const QList<std::pair<Mailbox, std::optional<QString>>> &views);
  // For each mailbox, how many entries of messages(mailbox, account, limit)
  // are not seen; the mailboxes of conversations in one read of the store.
  QList<qint64> unreadAmongNewest(const QList<Mailbox> &mailboxes, int limit,
                                  const std::optional<QString> &account = std::nullopt);
  QList<MailMessage> search(const QString &query);
  // The first `conversations` of search(query), read no further than they need.
  QList<MailMessage> search(const QString &query, int conversations);
  // Every running account's server, one after another.
  QFuture<QList<MailMessage>> serverSearch(const QString &query);
  QList<MailMessage> threadMessages(const QString &threadID);
  static QMap<QString, QList<MailMessage>> groupByAccount(const QList<MailMessage> &messages);
  // The bound account filter over the enabled accounts.
  QStringList enabledAccountIDs() const;
  // " AND id NOT IN (...)" over the hidden ids, or empty.
  QString hiddenFilterSQL();
  const QSet<QString> &hidden() const { return hidden_; }
  // The statement context of the list queries at this moment (benchmarks
  // print its plans).
  MailboxQueryContext queryContext();
  // The counts read since the store last changed (their reads and hits).
  const CountMemo &countMemo() const { return countMemo_; }
  // The list's pages kept across revisions (messages() answers from them).
  const KeptPages &keptPages() const { return keptPages_; }

  // ---- Moves, archive, trash and delete ----
  const QMap<QUuid, PendingMove> &pending() const { return pendingMoves_.held(); }
  void archive(const QList<MailMessage> &messages);
  void trash(const QList<MailMessage> &messages);
  void move(const QList<MailMessage> &messages, std::optional<FolderRole> role, std::optional<QString> path,
            const QString &title, const QString &symbol);
  void undoPendingMove(const QUuid &id);
  void commitPendingMove(const QUuid &id);
  // Sends every held-back move, one after another; finishes when all are
  // done or after limitMs, whichever comes first.
  QFuture<void> flushPendingMoves(int limitMs = kFlushLimitMs);
  void deleteForever(const QList<MailMessage> &messages);

  // ---- Read, star, labels and snooze ----
  void setSeen(const QList<MailMessage> &messages, bool seen, bool undoable);
  void toggleRead(const QList<MailMessage> &messages);
  void markRead(const Mailbox &mailbox);
  void markSeenOnServer(const QList<MailMessage> &messages, bool seen);
  void setFlagged(const QList<MailMessage> &messages, bool flagged);
  void toggleFlagged(const QList<MailMessage> &messages);
  void onServer(const QList<MailMessage> &messages, const QString &flag, bool add);
  void setLabel(const QList<MailMessage> &messages, const QString &label);
  // Why a label name cannot be used (it would split the comma-joined list,
  // break an IMAP command line or name a system label), or nullopt.
  static std::optional<QString> labelNameProblem(const QString &label);
  void snooze(const QList<MailMessage> &messages, const QDateTime &until);
  void clearSnooze(const QList<MailMessage> &messages);
  void unsnooze(const QList<MailMessage> &messages);
  // "Today at 5:00 PM", "Tomorrow at ...", else the medium date and short time.
  static QString relativeDateText(const QDateTime &when, const QDateTime &now);

  // ---- Undo and redo ----
  const QList<UndoEntry> &undoStack() const { return history_.undoStack(); }
  const QList<UndoEntry> &redoStack() const { return history_.redoStack(); }
  bool canUndo() const { return history_.canUndo(); }
  bool canRedo() const { return history_.canRedo(); }
  void pushUndo(const QString &title, std::function<void()> undo, std::function<void()> redo);
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();
  // Logs "action failed: " and the text, and shows the text in a toast.
  void showError(const QString &description);
  void showError(const std::exception &error);

  // ---- Outbox (sending lives with the outbox work) ----
  int sendingCount() const { return outbox_.sendingCount(); }
  std::optional<QString> lastQueued() const { return outbox_.lastQueued(); }
  // Queues the built message: sent at sendAt, or after the undo delay. False
  // (shown in a toast, nothing queued) when the builder refuses the message
  // or the store cannot keep it.
  bool send(const Account &account, const MessageBuilder &builder, const std::optional<QDateTime> &sendAt,
            bool remind, const std::optional<MailMessage> &repliedTo);
  // Scheduled items (beyond the undo delay), then failed ones.
  QList<OutboxItem> outbox();
  // Retry a failed item, or send a scheduled one now.
  void retrySend(const QString &outboxID);
  void processOutbox();
  // Cancels a queued send still waiting; true when it was cancelled.
  bool cancelSend(const QString &outboxID);
  void reopenCancelledSend(const OutboxItem &item);
  void setOutboxTransport(const OutboxTransport &transport) { outbox_.setTransport(transport); }
  const QHash<QString, QString> &replyOriginals() const { return outbox_.replyOriginals(); }
  // Uploads the message to the account's Drafts folder; false (nothing
  // done) without a running account. `failed` hears a failed upload's text,
  // `saved` that the copy is on the server.
  bool saveDraft(const Account &account, const MessageBuilder &builder,
                 std::function<void(const QString &)> failed = {}, std::function<void()> saved = {});
  void checkReminders();
  void processMCPRequests();

  // ---- Sender rules, blocking and rules ----
  void setSenderCategory(const QList<MailMessage> &messages, MailCategory category);
  void archiveFromSenders(const QStringList &addresses);
  void blockSenders(const QList<MailMessage> &messages);
  void saveRule(const MailRule &rule);
  void deleteRule(const QUuid &id);
  int applyRules(const MailRule &rule);
  void addLabelWhereMissing(const QList<MailMessage> &messages, const QString &label);

  // ---- Invitations ----
  QList<QPair<Invitation, MailMessage>> invitations(const std::optional<QString> &account = std::nullopt);
  std::optional<QPair<Invitation, MailMessage>> nextMeeting(const std::optional<QString> &account = std::nullopt);

  // Snoozed mail whose time came since the last wake pass is marked unread
  // and announced once.
  void wakeSnoozed();

  // ---- Badge ----
  void updateDockBadge();
  // The count shown by the launcher badge; nullopt when it is hidden.
  std::optional<int> badgeShown() const;
  // The bus for the launcher badge; before start() (tests use a private bus).
  void setBadgeBus(const QDBusConnection &bus);
  void setSleepBus(const QDBusConnection &bus);

 signals:
  void revisionChanged();
  void toastChanged();
  void statusChanged();
  void refreshingChanged();
  void sendingCountChanged();
  void historyChanged();

 private:
  void applyChange();
  void setRefreshingSince(const std::optional<QDateTime> &since);
  void runPeriodicDuties();
  void onWake();
  int unreadBadgeCount();
  QList<MailMessage> expand(const QList<MailMessage> &messages);
  // The rows of these conversations, each row once.
  static QList<MailMessage> flatten(const QList<QList<MailMessage>> &conversations);
  // The write steps of read, star and label on conversations already read,
  // so a rule with several actions reads them once.
  bool setSeenOfRows(const QList<MailMessage> &rows, bool seen, bool undoable);
  void setFlaggedOf(const QList<QList<MailMessage>> &conversations, bool flagged);
  void setLabelOfRows(const QList<MailMessage> &rows, const QString &label);
  void hide(const QStringList &ids);
  void unhide(const QStringList &ids);
  void resumeJournal();
  void sendResumed(const QString &accountID);
  // The account failed a pass before its first good one: its resumed moves'
  // rows are shown again, with the error.
  void showResumed(const QString &accountID, const QString &error);
  // Shows the rows of the account's resumed moves again (once); true when
  // there were any.
  bool unhideResumed(const QString &accountID);
  void sendMoveGroup(const QUuid &id, const QString &account, const QList<MailMessage> &group,
                     std::optional<FolderRole> role, std::optional<QString> path);
  bool setSeenRecording(const QList<MailMessage> &messages, bool seen, bool undoable);
  void writeSeen(const QList<MailMessage> &messages, bool seen);
  void writeFlagged(const QList<MailMessage> &messages, bool flagged);
  // The held-back moves, kept in the current store.
  PendingMoves &pendingMoves();
  void prepareStore(MailStore &store);
  // The outbox's rows, kept in the current store.
  Outbox &sendQueue();
  // Pending items due more than a minute from now (the Scheduled count).
  qint64 scheduledCount();
  void finishSend(const OutboxItem &item, const Account &account, const std::optional<QString> &repliedTo);
  void failSend(const OutboxItem &item, const QString &description);
  QList<MailMessage> senderInboxThreads(const QSet<QString> &lowerAddresses, int limit);

  EngineClock &clock_;
  EngineServices *services_;
  std::unique_ptr<EngineServices> defaultServices_;

  qint64 revision_ = 0;
  QHash<QString, SyncState> status_;
  std::optional<Toast> toast_;
  std::map<QString, std::shared_ptr<AccountSyncHandle>> syncers_;
  UndoHistory history_;
  bool started_ = false;
  qint64 tickCount_ = 0;
  bool changeScheduled_ = false;
  std::optional<QDateTime> refreshingSince_;
  QHash<QString, QDateTime> cycleStart_;
  QSet<QString> hidden_;
  PendingMoves pendingMoves_;
  // Shared by the views that one revision refreshes; held until control goes
  // back to the event loop, and only while its stamp holds.
  CountMemo countMemo_;
  KeptPages keptPages_;
  bool countMemoDropPosted_ = false;
  CountMemo &freshCountMemo(const MailboxQueryContext &ctx);
  void rememberCount(const CountMemo::Key &key, qint64 n);
  qint64 readCount(const Mailbox &mailbox, bool unreadOnly, const std::optional<QString> &account,
                   const MailboxQueryContext &ctx);

  MailStore *store_ = nullptr;
  bool hiddenTableReady_ = false;
  MailStore *preparedStore_ = nullptr;
  bool listIndexesMissing_ = false;  // when the store was prepared
  bool listIndexesTried_ = false;
  std::thread indexMaker_;
  std::atomic<bool> stopIndexMaker_{false};
  void listIndexesMade();
  // Ends the helper (a quit, another store); what it had not made is made
  // at the next start.
  void stopListIndexes();
  QList<Account> accounts_;
  SyncFactory syncFactory_;

  Outbox outbox_;
  // The store whose MCP requests left half-applied by an earlier run were settled.
  MailStore *mcpRecovered_ = nullptr;

  std::unique_ptr<LauncherBadge> badge_;
  SleepWatcher *sleepWatcher_ = nullptr;
  std::optional<QDBusConnection> badgeBus_;
  std::optional<QDBusConnection> sleepBus_;
};

}  // namespace quirn
