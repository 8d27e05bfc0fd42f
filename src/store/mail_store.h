#pragma once
// MailStore: the one gateway to mail.sqlite, shared by the application and the
// MCP server. One connection per process for every statement, each run under
// the store's recursive lock (a second, private connection only copies the
// write-ahead log back into the file; read-only ones from openReader() serve
// readers that must not wait for the writer or fill the lists' cache: the AI
// client's questions and the sync's folder states). The store never throws: failures are
// logged and answered with false, an empty list or nullopt.
//
// Rules for callers:
// - Every value from users, servers or AI applications goes in as a bound
//   Value. The WHERE fragments that some operations take are spliced into the
//   SQL text, so they must be constants built by code, never outside text.
// - Never write the full-text table `fts` directly: each fts row shares its
//   rowid with its `messages` row (so lookups are indexed), and only the
//   operations below keep that link (upsertMessages, deleteMessage,
//   rekeyMessage, setFullTextBody, storeLoadedBody, deleteFolderMessages,
//   deleteAccountData).
// - A multi-statement write: take lock(), exec("BEGIN IMMEDIATE"), run...,
//   exec("COMMIT"), release; or simply use MailStore::Transaction. A COMMIT
//   that fails is rolled back and logged, so no transaction stays open and
//   locks the other program out.

#include "model/mail_records.h"
#include "store/touched_threads.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quirn {

class MailStore {
 public:
  // One bound SQL parameter.
  class Value {
   public:
    enum class Kind { text, integer, real, blob };

    static Value text(std::optional<QString> v) { return Value(Kind::text, std::move(v)); }
    static Value integer(qint64 v) { return Value(Kind::integer, v); }
    static Value real(std::optional<double> v) { return Value(Kind::real, v); }
    static Value blob(std::optional<QByteArray> v) { return Value(Kind::blob, std::move(v)); }

    // Conveniences: texts, integers (bools as 0/1), doubles, NULL text.
    Value(const QString &v) : Value(Kind::text, std::optional<QString>(v)) {}
    Value(const char *v) : Value(Kind::text, std::optional<QString>(QString::fromUtf8(v))) {}
    Value(const std::optional<QString> &v) : Value(Kind::text, v) {}
    Value(std::nullopt_t) : Value(Kind::text, std::optional<QString>()) {}
    Value(qint64 v) : Value(Kind::integer, v) {}
    Value(int v) : Value(Kind::integer, qint64(v)) {}
    Value(bool v) : Value(Kind::integer, qint64(v ? 1 : 0)) {}
    Value(double v) : Value(Kind::real, std::optional<double>(v)) {}

    Kind kind() const { return kind_; }
    bool operator==(const Value &) const = default;
    const std::optional<QString> &asText() const { return std::get<0>(v_); }
    qint64 asInteger() const { return std::get<1>(v_); }
    const std::optional<double> &asReal() const { return std::get<2>(v_); }
    const std::optional<QByteArray> &asBlob() const { return std::get<3>(v_); }

   private:
    using Storage = std::variant<std::optional<QString>, qint64, std::optional<double>, std::optional<QByteArray>>;
    template <class T>
    Value(Kind k, T v) : kind_(k), v_(std::move(v)) {}
    Kind kind_;
    Storage v_;
  };

  // The current row of a running query; valid only inside the mapper.
  class Row {
   public:
    Row(sqlite3_stmt *stmt, const QHash<QByteArray, int> &names) : stmt_(stmt), names_(names) {}
    bool has(const char *column) const { return names_.contains(QByteArray::fromRawData(column, qstrlen(column))); }
    std::optional<QString> string(const char *column) const;  // absent: missing column or NULL
    qint64 int64(const char *column) const;                   // 0: missing column or NULL
    std::optional<double> real(const char *column) const;
    std::optional<QByteArray> data(const char *column) const;  // zero-length blob reads as empty bytes
    // By position (for COUNT(*), MAX(id) and the like); -1 from indexOf reads
    // as a missing column.
    qint64 int64At(int index) const;
    std::optional<QString> stringAt(int index) const;
    std::optional<double> realAt(int index) const;
    int indexOf(const char *column) const;  // -1: no such column
    sqlite3_stmt *statement() const { return stmt_; }

   private:
    sqlite3_stmt *stmt_;
    const QHash<QByteArray, int> &names_;
  };

  // One attachment of one message, for the attachments browser.
  struct FileItem {
    QString messageID;  // the message's `id`
    QString name;
    QString from;
    QString subject;
    QDateTime date;
    QString identity() const { return messageID + "/" + name; }
    bool operator==(const FileItem &) const = default;
  };

  // One sender of inbox mail, for the clean-up view.
  struct SenderStat {
    QString email;
    std::optional<QString> name;
    int count = 0;
    int unread = 0;
    bool bulk = false;
    bool canUnsubscribe = false;
    QDateTime last;
    bool operator==(const SenderStat &) const = default;
  };

  // A search turned into SQL (exposed so that the query language can be shown
  // and tested apart from the database).
  struct SearchSQL {
    QString sql;
    QList<Value> values;
  };

  // Holds the store's lock from BEGIN IMMEDIATE to COMMIT. When BEGIN fails the
  // statements run one by one in autocommit mode (began() is false). A
  // transaction neither committed nor rolled back is rolled back on
  // destruction. Inside another transaction of the same thread it is a
  // savepoint of that one: committed with it, or rolled back alone.
  class Transaction {
   public:
    explicit Transaction(MailStore &store);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool began() const { return began_; }
    // COMMIT, checked: on failure it is rolled back and logged; false then.
    bool commit();
    void rollback();

   private:
    MailStore &store_;
    std::unique_lock<std::recursive_mutex> hold_;
    bool began_ = false;
    bool nested_ = false;
    bool finished_ = false;
  };

  // The application's store: mail.sqlite in the application folder, opened
  // read-write on first use and kept for the whole run.
  static MailStore &shared();

  // Opens (creating when missing, mode 0600) and, when writable, migrates.
  MailStore(const QString &path, bool readOnly = false);
  // A read-only connection of its own to this store's file; null for a store
  // with no file (in memory) or when it cannot be opened (logged). It sees
  // what the store's connection has committed.
  std::unique_ptr<MailStore> openReader() const;
  // The most messages an existing file moves to date rowids while it opens.
  // The move rewrites every row and the whole full-text index in one
  // transaction (about 14 s for 100,000 messages) and the opening program
  // would show nothing meanwhile; a larger file keeps its rows, and its
  // searches sort by date as before. Tests lower it.
  static void setDateOrderOnOpenLimit(qint64 rows) { dateOrderOnOpenLimit_ = rows; }
  ~MailStore();
  // Closing normally copies the log back into the database file and removes
  // it (SQLite's checkpoint on close). A program that writes once and exits
  // may leave the log to the next opener instead: the log, the database
  // file and their folder are flushed to disk first, so every commit
  // survives the exit and a crash after it. Should a flush fail, closing
  // checkpoints as usual.
  void keepLogOnClose() { keepLog_ = true; }
  // Starts writing what the log holds so far to the disk, on a thread of
  // its own, while the program still writes: the flush before such a close
  // then has less left to write. It promises nothing by itself; closing
  // waits for it and flushes as above.
  void flushLogAhead();
  MailStore(const MailStore &) = delete;
  MailStore &operator=(const MailStore &) = delete;

  // False when the file could not be opened or is not a readable SQLite
  // database. Such a file is left exactly as it was; every call then fails.
  bool isOpen() const { return open_; }
  const QString &path() const { return path_; }
  std::recursive_mutex &lock() { return lock_; }
  // True while a transaction is open on this connection.
  bool inTransaction() const;
  // Differs from an earlier answer once any row of the file or of this
  // connection's temporary tables may have changed since: a commit by another
  // connection or process (the file's data version), or a row written through
  // this one (its change counter). Equal answers mean every read gives what
  // it gave; nullopt when it cannot tell, as inside a transaction.
  struct ChangeStamp {
    qint64 dataVersion = 0;
    qint64 changes = 0;
    bool operator==(const ChangeStamp &) const = default;
  };
  std::optional<ChangeStamp> changeStamp();
  // The conversations of the rows written through this connection (nothing
  // is known of other connections' writes: their commits move the stamp's
  // data version).
  TouchedThreads &touchedThreads() { return touched_; }

  // The list indexes of schema.h that the file lacks, by name.
  QStringList missingListIndexes();
  // Drops the retired indexes and makes the missing list indexes, each in a
  // transaction of its own, on a connection of its own (so any thread may run
  // it while this store's connection goes on reading). Setting `stop` ends
  // it soon, leaving the index being made unmade. False when one could not be
  // made (logged) or it was stopped; the lists then use the schema's other
  // indexes.
  static bool makeListIndexes(const QString &path, const std::atomic<bool> *stop = nullptr);

  // ---- Core ------------------------------------------------------------------
  bool exec(const QString &sql);
  bool run(const QString &sql, const QList<Value> &args = {});
  // Calls each(row) for every result row; false when the statement did not
  // prepare. A step error ends the rows quietly.
  bool queryRows(const QString &sql, const QList<Value> &args, const std::function<void(const Row &)> &each);
  // Same, stopping after the first row for which each() returns false.
  bool queryRowsWhile(const QString &sql, const QList<Value> &args, const std::function<bool(const Row &)> &each);

  template <class T, class Map>
  QList<T> query(const QString &sql, const QList<Value> &args, Map &&map) {
    QList<T> out;
    queryRows(sql, args, [&](const Row &r) {
      std::optional<T> v = map(r);
      if (v) out.push_back(std::move(*v));
    });
    return out;
  }

  // ---- Row mappers -------------------------------------------------------------
  QStringList queryColumn(const QString &sql, const QList<Value> &args, const char *column);
  QStringList queryIDs(const QString &sql, const QList<Value> &args = {});
  QList<qint64> queryInt64s(const QString &sql, const QList<Value> &args = {});
  QList<qint64> queryUIDs(const QString &sql, const QList<Value> &args = {});
  QList<MailMessage> messagesForSQL(const QString &sql, const QList<Value> &args = {});
  QList<MailFolder> queryFolders(const QString &sql, const QList<Value> &args = {});
  QList<MailLabel> queryLabels(const QString &sql, const QList<Value> &args = {});
  QList<QPair<std::optional<QString>, QString>> addressPairs(const QString &sql, const QList<Value> &args = {});
  QList<QVariantMap> querySenderRules(const QString &sql, const QList<Value> &args = {});  // {"addr","category"}
  QList<QVariantMap> querySnoozes(const QString &sql, const QList<Value> &args = {});      // message_id, snooze_until → {"mid","until"}
  // (message_id, subject, to_summary)
  QList<std::tuple<QString, QString, QString>> queryReminders(const QString &sql, const QList<Value> &args = {});
  QList<MCPRequest> queryMCPRequests(const QString &sql, const QList<Value> &args = {});

  // ---- Messages ----------------------------------------------------------------
  // The bound values of message rows and their full-text rows, encoded ahead
  // of the write (on any thread, without the store's lock), so that a writer
  // holding the lock only binds and steps.
  class EncodedMessages {
   public:
    EncodedMessages() = default;
    explicit EncodedMessages(const QList<MailMessage> &messages);
    void append(const MailMessage &m);
    void append(EncodedMessages &&more);
    qsizetype size() const { return qsizetype(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // Replaces the thread key of the i-th row.
    void setThreadID(qsizetype i, const QString &threadID);

   private:
    friend class MailStore;
    struct Cell {
      enum class Kind : quint8 { null, integer, real, text } kind = Kind::null;
      qint64 integer = 0;
      double real = 0;
      QByteArray text;
    };
    struct Encoded {
      std::vector<Cell> row;   // the upsert's parameters, in order
      std::vector<Cell> text;  // id, subject, sender, snippet of the full-text row
    };
    static Cell cellOf(const Value &v);
    std::vector<Encoded> rows_;
  };

  // Stores one synchronised message and, only when its row was written, its
  // full-text row (once). A known id changes only flags, role and non-empty
  // labels. Runs no transaction of its own.
  bool upsertMessages(const MailMessage &m);
  // A chunk in one transaction; false (nothing stored) when the transaction
  // could not begin or commit.
  bool upsertMessages(const QList<MailMessage> &chunk);
  bool upsertMessages(const EncodedMessages &chunk);
  // Joins the conversations that the header-based thread keys split. A
  // message's key comes from its own headers (the first reference, else the
  // one it answers, else itself), so a reply naming only its parent and a
  // parent that itself answers another get two keys. Called with messages
  // about to be stored, in the transaction that stores them: each takes the
  // key of the nearest message it names (In-Reply-To, then References from
  // the last) that is stored or among them, and stored rows keyed by one's
  // Message-ID (replies stored before it) join it; their keys are set in
  // `rows` (and in `encoded`, the same rows encoded, when given) and the
  // stored rows are rewritten. The same messages end up together whichever
  // order they came in. Gmail's own threads ("gm:") are left alone. A
  // savepoint inside the caller's transaction; false when it failed.
  bool joinConversations(QList<MailMessage> &rows, EncodedMessages *encoded = nullptr);
  // Removes a message row and its full-text row.
  bool deleteMessage(const QString &id);
  // A message moved on the server: gives the row and its full-text row the
  // new id, folder, UID and role (a row already stored under the new id gives
  // way first). One transaction (a savepoint inside the caller's): false, and
  // nothing changed, when the old id is not stored or a step fails.
  bool rekeyMessage(const QString &oldID, const QString &newID, const QString &folder, qint64 uid, FolderRole role);
  // Replaces the body column of the message's full-text row.
  bool setFullTextBody(const QString &id, const QString &body);
  // A downloaded body: the row's body columns and body_loaded=1 together
  // with its full-text body, in one transaction, so no crash leaves a loaded
  // body that search cannot find.
  struct LoadedBody {
    QString text;
    std::optional<QString> html;
    bool hasAttachments = false;
    std::optional<QString> invite;
    std::optional<QString> snippet;      // NULL keeps the row's own
    std::optional<QString> attachNames;  // one name a line
    QString fullText;
  };
  bool storeLoadedBody(const QString &id, const LoadedBody &body);
  // storeLoadedBody for several rows in one transaction (a savepoint inside
  // the caller's), their full-text rows written in rowid order, which the
  // full-text index takes without writing out what it holds at each row.
  // Per row: false where its message is gone. All false, and nothing
  // stored, when a write failed.
  QList<bool> storeLoadedBodies(const QList<std::pair<QString, const LoadedBody *>> &bodies);
  // Ids of the account's rows marked loaded whose full-text body is empty
  // (left so by a crash in older versions), newest first.
  QStringList loadedBodiesMissingFromIndex(const QString &account);
  // The full-text body rebuilt from the row's stored body and attachment
  // names, where the raw message is no longer at hand.
  bool reindexStoredBody(const QString &id);

  std::optional<MailMessage> message(const QString &id);
  // The stored rows of these ids, in no particular order; ids with no row
  // are left out.
  QList<MailMessage> messagesWithIDs(const QStringList &ids);
  // The UIDs stored for one folder of an account.
  QList<qint64> folderUIDs(const QString &account, const QString &path);
  // Whether the account has any stored row; nullopt when the read failed.
  std::optional<bool> hasMessages(const QString &account);
  // Inbox and sent rows of the account without a loaded body and smaller
  // than `belowSize` bytes, newest first.
  QStringList bodiesToLoad(const QString &account, qint64 belowSize, int limit);
  // Rows of the account with a loaded body and attachments, newest first;
  // nullopt when the read failed.
  std::optional<QStringList> loadedBodiesWithAttachments(const QString &account, int limit);
  // The ids of every stored row of the account.
  QStringList accountMessageIDs(const QString &account);
  // The rows of one conversation in one folder, newest first, at most
  // `limit`, without the bodies.
  QList<MailMessage> threadInFolder(const QString &threadID, const QString &account, const QString &folder,
                                    int limit);
  // threadInFolder for each row's conversation in the row's own folder, in
  // one read: the i-th list belongs to the i-th row.
  QList<QList<MailMessage>> threadsInFolders(const QList<MailMessage> &rows, int limit);
  // A page of the rows whose snooze ends in (from, through], in the order of
  // the end and the id, starting after `after` (end, id). `times` gets each
  // row's stored end as it is. nullopt when the read failed.
  std::optional<QList<MailMessage>> snoozeEnded(double from, double through,
                                                const std::optional<std::pair<double, QString>> &after, int limit,
                                                QList<double> &times);
  // How many stored messages outside Sent answer this Message-ID (by
  // In-Reply-To or References); nullopt when the read failed.
  std::optional<qint64> replyCount(const QString &messageID);
  // The row id of a stored message with this Message-ID (the lowest when
  // several folders hold a copy); none when none is stored.
  std::optional<QString> messageRowID(const QString &messageID);

  // Single columns of one row. Each is one statement with no transaction of
  // its own, so a caller may group many in one.
  bool setServerFlags(const QString &id, bool seen, bool flagged, bool answered);
  bool setSeen(const QString &id, bool seen);
  bool setFlagged(const QString &id, bool flagged);
  bool setCategory(const QString &id, MailCategory category);
  bool setTab(const QString &id, MailTab tab);
  bool setAnswered(const QString &id);
  // nullopt clears the snooze.
  bool setSnoozeUntil(const QString &id, std::optional<double> until);
  // The same columns of many rows, one statement each over the ids as a
  // bound list: thousands of single-row statements cost more than the rows.
  bool setSeenOfIDs(const QStringList &ids, bool seen);
  bool setFlaggedOfIDs(const QStringList &ids, bool flagged);
  bool setCategoryOfIDs(const QStringList &ids, MailCategory category);
  // Each id with its own labels; of an id given twice the last one counts.
  bool setLabelsOfIDs(const QList<QPair<QString, QStringList>> &labelsByID);
  QList<MailMessage> messages(const QString &where, const QList<Value> &values, int limit);
  // messages without the bodies, for callers that only match and act on rows.
  QList<MailMessage> messagesWithoutBodies(const QString &where, const QList<Value> &values, int limit);
  // The newest rows of every account's inbox and sent folders, newest first.
  QList<MailMessage> newestInboxAndSent(int limit);
  // One row per conversation (the newest row's fields, threadCount and
  // threadUnread over the rows matching `where`), newest conversation first.
  // `where` may use plain "?" parameters only (it is spliced twice).
  QList<MailMessage> threads(const QString &where, const QList<Value> &values, int limit);
  QList<MailMessage> thread(const QString &threadID);
  QList<MailMessage> search(const QString &query, int limit);
  // The same rows' first `conversations` conversations, newest first (one
  // message each, as their newest match): the messages search would give
  // that show those conversations first.
  QList<MailMessage> searchConversations(const QString &query, int limit, int conversations);
  // search()'s matches in its order, each only as its row's id and date: for
  // a caller that keeps a few of many matches and reads only those whole
  // (messagesWithIDs).
  struct SearchHit {
    QString id;
    QDateTime date;
  };
  QList<SearchHit> searchHits(const QString &query, int limit);
  // The same matches with only the fields of a result list read (identity,
  // folder role, sender, recipients, subject, date, flags, category,
  // snippet, labels): no bodies.
  QList<MailMessage> searchSummaries(const QString &query, int limit);
  QList<QPair<std::optional<QString>, QString>> contactSuggestions(const QString &prefix, int limit);

  static bool parseSearchTerms(const QString &query);
  // How a search's page is ordered: by date (every match read and sorted),
  // or by the full-text rowid, newest first, stopping at the limit. The two
  // agree wherever message rowids follow the messages' dates.
  enum class SearchOrder { date, fullTextRowid };
  // A free word's full-text expression in place of its prefix phrase, when
  // it has one that matches the same rows.
  using WordExpression = std::function<std::optional<QString>(const QString &word)>;
  static std::optional<SearchSQL> searchSQL(const QString &query, int limit, double now,
                                            SearchOrder order = SearchOrder::date, const WordExpression &expand = {});
  // The statement search() runs on this store.
  std::optional<SearchSQL> searchStatement(const QString &query, int limit, double now);
  static std::optional<QDateTime> parseSearchDate(const QString &text);
  static std::optional<double> parseRelativeAge(const QString &text);  // seconds
  static QStringList splitSearchTerms(const QString &query);
  // Escapes \, % and _ for a LIKE ... ESCAPE '\' pattern.
  static QString escapeLike(const QString &text);

  static MailMessage decodeMessage(const Row &row);
  struct MessageColumns;  // column positions, resolved once per statement
  static MailMessage decodeMessage(const Row &row, const MessageColumns &columns);
  static QList<Address> decodeAddresses(const std::optional<QString> &json);
  static QString encodeAddresses(const QList<Address> &list);

  // ---- Folders -----------------------------------------------------------------
  bool upsertFolder(const MailFolder &f);
  QList<MailFolder> folders(const std::optional<QString> &account = std::nullopt);
  // Removes the account's folders (and their mail) whose paths are not in
  // `kept`. An empty `kept` removes nothing: a server that lists no folders
  // must not wipe the account (removing an account is deleteAccountData).
  // Answers the removed folders with the ids of the rows that went, for the
  // caches kept beside the rows.
  QMap<QString, QStringList> deleteFolder(const QString &account, const QSet<QString> &kept);
  // The ids of the rows that went.
  QStringList deleteFolderMessages(const QString &account, const QString &path);
  // What the last pass of a folder saw: the server's UIDVALIDITY and the
  // highest UID kept (0 for none).
  bool setFolderWindow(const QString &account, const QString &path, qint64 uidValidity, qint64 highestUID);

  // ---- Rules, labels, blocked senders, key-value ----------------------------------
  QList<MailRule> rules();
  // Writes the list. Stored rules that no longer decode (read as none) are
  // kept first under "rules.unreadable", once, so a save never loses them.
  bool saveRules(const QList<MailRule> &rules);
  // Every label, by name.
  QList<MailLabel> labels();
  // The pinned people (name, address) in their order.
  QList<QPair<std::optional<QString>, QString>> pins();
  // Adds a label row with that colour unless a label of exactly that name
  // (letter case counts) exists; an existing label keeps its colour.
  bool addLabelIfMissing(const QString &name, const QString &color);
  // Forgets a label row (exact name); messages keep the name.
  bool deleteLabel(const QString &name);
  std::optional<QString> kvValue(const QString &key);
  bool setKVValue(const QString &key, const QString &value);
  bool setLabels(const QString &messageID, const QStringList &labels);
  // Removes the pin of an address, in whatever case it was stored.
  bool unpin(const QString &address);
  // Pins an address (stored lower-cased) after the last pin, in place of a
  // pin of it in any letter case.
  bool pinSender(const QString &address, const std::optional<QString> &name);
  // `added` (Unix seconds) is now unless given.
  bool block(const QString &address, const std::optional<QString> &name, std::optional<double> added = std::nullopt);
  bool isBlocked(const QString &address);
  // The blocked entries, newest first: name (absent when none) and address.
  QList<QPair<std::optional<QString>, QString>> blockedSenders();
  bool unblock(const QString &address);

  // ---- Settings backup -----------------------------------------------------------------
  // What the backup carries and how an applied backup adds to it. Adding
  // never deletes a row.
  QList<QVariantMap> senderRuleRows();                                    // {"addr","category"}
  // One snooze per Message-ID that ends after `now` (Unix seconds).
  QList<QVariantMap> snoozesEndingAfter(double now);                      // {"mid","until"}
  bool putLabel(const QString &name, const QString &color);
  // A pin already here keeps its place (its name follows the backup); a new
  // one goes after the last.
  bool mergePin(const QString &addr, const std::optional<QString> &name);
  bool putSenderRule(const QString &addr, qint64 category);
  bool putBlocked(const QString &addr, const std::optional<QString> &name, double added);
  // Rows with this Message-ID; each gets the snooze.
  qint64 countWithMessageID(const QString &messageID);
  // Which of these Message-IDs some row has, asked in one query.
  QSet<QString> presentMessageIDs(const QStringList &messageIDs);
  bool snoozeMessageID(const QString &messageID, double until);

  // ---- Sender classification ---------------------------------------------------------
  std::optional<MailCategory> senderCategory(const QString &address);
  bool sentCount(const QString &address);
  // The same answers for every address at once, for classifying many
  // messages without a query per sender: the category of each rule (keyed by
  // the rule's address; look up the lower-cased address) and the addresses
  // the user has written to.
  QHash<QString, std::optional<MailCategory>> senderRules();
  QSet<QString> addressesWrittenTo();
  void setSenderRule(const QString &address, MailCategory category);
  // Automated inbox mail not yet marked bulk becomes bulk and `other`, unless
  // the user has a rule for the sender or has written to them. One
  // transaction; false (nothing changed) when any statement failed.
  bool reclassifyInbox(const QString &account);
  // Bulk inbox mail without a tab gets one from its sender and subject. One
  // transaction; false (nothing changed) when any statement failed.
  bool reassignTabs(const QString &account);

  // ---- Contacts --------------------------------------------------------------------
  // What a run of messages adds to one address's row: counts add up, a
  // non-empty name replaces the stored one, the later date wins.
  struct ContactCount {
    QString addr;  // lower-cased
    QString name;
    qint64 received = 0;
    qint64 sent = 0;
    double last = 0;
  };
  // All in one transaction of their own.
  bool addContactCounts(const QList<ContactCount> &counts);

  // ---- Outbox, MCP requests ------------------------------------------------------------
  bool saveOutboxItem(const OutboxItem &item);
  QList<OutboxItem> outbox(const std::optional<QString> &status = std::nullopt);
  // One item with its message bytes, looked up by id.
  std::optional<OutboxItem> outboxItem(const QString &id);
  // The items of one status due after `sendAfter` (all when nullopt),
  // earliest first, without their message bytes: `raw` is empty. Neither
  // this nor the count reads the stored messages when the listing index
  // (ensureOutboxIndex) exists.
  QList<OutboxItem> outboxListing(const QString &status, std::optional<double> sendAfter = std::nullopt);
  qint64 outboxCount(const QString &status, double sendAfter);
  // The index that carries the listing and the due-item query: every column
  // but the message bytes, which come early in each row and would otherwise
  // be read through to reach the status.
  bool ensureOutboxIndex();
  // Sets an item that is not being sent back to pending at sendAt; false when
  // there is no such item or it is being sent.
  bool rescheduleOutboxItem(const QString &id, double sendAt);
  // Pending items due by `now`, earliest first, with their message bytes.
  QList<OutboxItem> dueOutboxItems(double now);
  // Takes a pending item for sending (pending → sending, one conditional
  // update); false when it was cancelled or taken meanwhile.
  bool claimOutboxItem(const QString &id);
  bool deleteOutboxItem(const QString &id);
  // Deletes an item that is not being sent; true when one went.
  bool cancelOutboxItem(const QString &id);
  // The reminder to follow a sent message up (replacing an earlier one).
  bool saveReminder(const QString &messageID, const QString &account, const QString &subject,
                    const QString &toSummary, double remindAt);
  // Reminders not yet done whose time came by `now`: (message_id, subject,
  // to_summary).
  QList<std::tuple<QString, QString, QString>> dueReminders(double now);
  bool markReminderDone(const QString &messageID);
  // Pending requests, oldest first.
  QList<MCPRequest> pendingMCPRequests();
  // Inserts a pending request (payload as compact JSON, created = now) and
  // answers the new row's id, or nullopt when the insert failed (logged).
  std::optional<qint64> enqueueRequest(const QString &kind, const QMap<QString, QString> &payload);
  // Takes a pending request for this process before it is applied (pending →
  // applying, one conditional update); false when another process took it
  // first or it is no longer pending, and then it must be left alone.
  bool claimMCPRequest(qint64 id);
  // Writes a request's outcome (status and result text).
  bool finishMCPRequest(qint64 id, const QString &status, const QString &result);
  // Requests left "applying" by a run that ended before writing their
  // outcome become "failed" with the given text: whether they took effect is
  // unknown, so they are not applied a second time.
  bool failInterruptedMCPRequests(const QString &result);

  // ---- Statistics and lists ----------------------------------------------------------
  QList<SenderStat> senderStats(const QString &where, int days, int limit, const QList<Value> &values = {});
  QList<FileItem> files(const QString &where, const QString &filter, int limit, const QList<Value> &values = {});
  // What `files` answers for `filter`, from what it answers for no filter.
  static QList<FileItem> matchingFiles(const QList<FileItem> &newestFirst, const QString &filter);

  // ---- Account removal ---------------------------------------------------------------
  void deleteAccountData(const QString &account);

  // ---- Hidden ids ----------------------------------------------------------------------
  // A temporary table of this connection (MailboxQueries::hiddenClause reads
  // it), so that a filter over many ids is one indexed lookup per row.
  // Makes the table when missing and fills it with exactly `ids`; false when
  // it could not be made.
  bool resetHiddenIDs(const QStringList &ids);
  // Each in one transaction.
  bool addHiddenIDs(const QStringList &ids);
  bool removeHiddenIDs(const QStringList &ids);

  // ---- Decoders ----------------------------------------------------------------------
  static MailFolder decodeFolder(const Row &row);
  static OutboxItem decodeOutboxItem(const Row &row);
  static MCPRequest decodeMCPRequest(const Row &row);
  static SenderStat decodeSenderStat(const Row &row);
  static QList<FileItem> decodeFileItems(const Row &row);

  // Shortest decimal text that reads back to the same double (for numbers
  // spliced into SQL).
  static QString sqlNumber(double v);

 private:
  static inline qint64 dateOrderOnOpenLimit_ = 10000;
  void migrate();
  void linkFullTextRows();
  void orderRowsByDate();
  bool rowsFollowDate();
  // A free rowid that keeps rowid order with date order for a new row of this
  // date; nullopt when none does (the store then sorts its searches by date).
  std::optional<qint64> rowidForDate(std::optional<double> date);
  void noteRowsOutOfDateOrder();
  std::optional<QString> wordAsTerms(const QString &word);
  std::optional<QList<qint64>> newestPrefixMatches(const QString &word, int limit, int conversations);
  // The statement searchConversations reads ("SELECT m.* ..."); nullopt when
  // nothing can match.
  std::optional<SearchSQL> searchConversationsStatement(const QString &query, int limit, int conversations);
  bool bind(sqlite3_stmt *stmt, const QList<Value> &args);
  void logError(const char *prefix, const QString &sql, const QString &message = QString());
  // Prepares, binds and steps once, giving column 0 of the first row.
  std::optional<qint64> runReturningInteger(const QString &sql, const QList<Value> &args);
  std::optional<qint64> rowidOf(const QString &id);
  bool upsertEncoded(const EncodedMessages::Encoded &m);
  // With leadsWithRowid, parameter 1 is the rowid (NULL when absent) and the
  // cells follow. With rowidTaken, a row refused because another holds its
  // rowid sets it and is not logged.
  bool stepCells(sqlite3_stmt *&stmt, const char *sql, const std::vector<EncodedMessages::Cell> &cells,
                 bool leadsWithRowid = false, std::optional<qint64> rowid = std::nullopt,
                 bool *rowidTaken = nullptr);

  // Checkpoints of the write-ahead log run on a helper thread over a
  // connection of its own, so no commit waits for one.
  class Checkpointer;
  static int walCommitted(void *store, sqlite3 *db, const char *name, int pages);

  std::recursive_mutex lock_;
  sqlite3 *db_ = nullptr;
  TouchedThreads touched_;
  std::unique_ptr<Checkpointer> checkpointer_;
  QHash<QString, sqlite3_stmt *> statements_;  // prepared statements of run()
  QHash<QString, sqlite3_stmt *> readStatements_;  // of queryRowsWhile()
  static constexpr qsizetype kKeptReads = 64;
  // The upsert's own statements, kept apart from run()'s cache.
  sqlite3_stmt *upsertStmt_ = nullptr;
  sqlite3_stmt *ftsInsertStmt_ = nullptr;
  sqlite3_stmt *rowidProbeStmt_ = nullptr;
  sqlite3_stmt *dataVersionStmt_ = nullptr;
  enum class TermsTable { unknown, ready, failed } fullTextTerms_ = TermsTable::unknown;
  QString path_;
  bool readOnly_ = false;
  bool open_ = false;
  bool keepLog_ = false;
  std::thread logFlush_;
};

size_t qHash(const MailStore::FileItem &f, size_t seed = 0);
size_t qHash(const MailStore::SenderStat &s, size_t seed = 0);

}  // namespace quirn
