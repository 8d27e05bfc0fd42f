// Message rows and their full-text rows.

#include "store/mail_store.h"

#include "model/app_folder.h"
#include "store/address_json.h"
#include "store/mailbox_queries.h"
#include "store/schema.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace quirn {

namespace {

// Twenty-nine parameters: the rowid, then the cells in the order EncodedMessages::append writes
// them. A known id takes over only flags, folder role and non-empty labels, so its body, snooze,
// category, tab and thread key survive a new pass over the folder. ON CONFLICT names only id, so a
// clash on the rowid still fails with a constraint error, which upsertEncoded uses to see that the
// rowid is taken.
const QString kUpsertSQL = QStringLiteral(
    "INSERT INTO messages(rowid, id, account, folder, uid, message_id, in_reply_to, refs, thread_id, subject, from_name, "
    "from_addr,\n"
    "  to_json, cc_json, reply_to_json, date, snippet, seen, flagged, answered, has_attachments, category, is_bulk,\n"
    "  list_unsub, list_unsub_post, size, folder_role, labels, tab)\n"
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
    "ON CONFLICT(id) DO UPDATE SET seen=excluded.seen, flagged=excluded.flagged, answered=excluded.answered,\n"
    "  folder_role=excluded.folder_role,\n"
    "  labels=CASE WHEN excluded.labels != '' THEN excluded.labels ELSE messages.labels END\n"
    // A known message as stored is left alone: rewriting the same values
    // still rewrites every index holding these columns, and counts as a
    // change to the kept reads.
    "WHERE messages.seen IS NOT excluded.seen OR messages.flagged IS NOT excluded.flagged\n"
    "  OR messages.answered IS NOT excluded.answered OR messages.folder_role IS NOT excluded.folder_role\n"
    "  OR (excluded.labels != '' AND messages.labels IS NOT excluded.labels)");

// The positions of the thread key and the date among the upsert's parameters.
constexpr size_t kThreadCell = 7;
// Both count from 0 and leave out the rowid: cell 14 is bound as parameter 16, because parameter 1
// is the rowid. A cell added before either of them must move these numbers too.
constexpr size_t kDateCell = 14;

// The order in which thread() prefers copies of one message, lowest first. With a copy in the
// inbox and one in Sent, the inbox copy (0) is shown and the Sent copy (1) dropped; any role not
// named here loses to all the others.
int roleRank(FolderRole r) {
  switch (r) {
    case FolderRole::inbox: return 0;
    case FolderRole::sent: return 1;
    case FolderRole::archive:
    case FolderRole::other: return 2;
    case FolderRole::all: return 3;
    default: return 4;
  }
}

}  // namespace

// Tries the quick parser for the compact form first and builds a JSON document only for text it
// declines. A null column, text that is no JSON array and an array that cannot be read as
// addresses all give an empty list, so a damaged column costs the addresses but not the message.
QList<Address> MailStore::decodeAddresses(const std::optional<QString> &json) {
  if (!json) return {};
  if (auto fast = parseCompactAddresses(*json)) return std::move(*fast);
  const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
  if (!doc.isArray()) return {};
  return addressesFromJSON(doc.array()).value_or(QList<Address>());
}

QString MailStore::encodeAddresses(const QList<Address> &list) {
  return QString::fromUtf8(QJsonDocument(addressesToJSON(list).toArray()).toJson(QJsonDocument::Compact));
}

// Column positions of one result, looked up by name once and reused for every row, so a long list
// does not repeat some thirty name searches per message. They hold only for rows of the statement
// they were taken from, since each SELECT may order its columns differently.
struct MailStore::MessageColumns {
  int id, account, folder, uid, messageID, inReplyTo, refs, threadID, subject, fromName, fromAddr, to, cc, replyTo,
      date, snippet, seen, flagged, answered, hasAttachments, category, tab, isBulk, listUnsub, listUnsubPost,
      bodyText, bodyHTML, bodyLoaded, snoozeUntil, labels, size, folderRole, invite, tcount, tunread;

  explicit MessageColumns(const Row &r)
      : id(r.indexOf("id")),
        account(r.indexOf("account")),
        folder(r.indexOf("folder")),
        uid(r.indexOf("uid")),
        messageID(r.indexOf("message_id")),
        inReplyTo(r.indexOf("in_reply_to")),
        refs(r.indexOf("refs")),
        threadID(r.indexOf("thread_id")),
        subject(r.indexOf("subject")),
        fromName(r.indexOf("from_name")),
        fromAddr(r.indexOf("from_addr")),
        to(r.indexOf("to_json")),
        cc(r.indexOf("cc_json")),
        replyTo(r.indexOf("reply_to_json")),
        date(r.indexOf("date")),
        snippet(r.indexOf("snippet")),
        seen(r.indexOf("seen")),
        flagged(r.indexOf("flagged")),
        answered(r.indexOf("answered")),
        hasAttachments(r.indexOf("has_attachments")),
        category(r.indexOf("category")),
        tab(r.indexOf("tab")),
        isBulk(r.indexOf("is_bulk")),
        listUnsub(r.indexOf("list_unsub")),
        listUnsubPost(r.indexOf("list_unsub_post")),
        bodyText(r.indexOf("body_text")),
        bodyHTML(r.indexOf("body_html")),
        bodyLoaded(r.indexOf("body_loaded")),
        snoozeUntil(r.indexOf("snooze_until")),
        labels(r.indexOf("labels")),
        size(r.indexOf("size")),
        folderRole(r.indexOf("folder_role")),
        invite(r.indexOf("invite")),
        tcount(r.indexOf("tcount")),
        tunread(r.indexOf("tunread")) {}
};

// For a single row; it looks up every column name again, so loops over many rows take the other
// overload with a kept MessageColumns.
MailMessage MailStore::decodeMessage(const Row &r) { return decodeMessage(r, MessageColumns(r)); }

// Unknown or missing values fall back to a default instead of failing the row: an unknown tab
// becomes none, an unknown folder role becomes other, and a category other than 1 reads as
// important.
MailMessage MailStore::decodeMessage(const Row &r, const MessageColumns &c) {
  MailMessage m;
  const QString empty(QLatin1String(""));
  m.id = r.stringAt(c.id).value_or(empty);
  m.account = r.stringAt(c.account).value_or(empty);
  m.folder = r.stringAt(c.folder).value_or(empty);
  m.uid = r.int64At(c.uid);
  m.messageID = r.stringAt(c.messageID).value_or(empty);
  m.inReplyTo = r.stringAt(c.inReplyTo);
  // References are stored joined by single spaces, as EncodedMessages::append writes them.
  // Skipping empty parts makes an empty column an empty list, not a list of one empty reference.
  m.references = r.stringAt(c.refs).value_or(empty).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  m.threadID = r.stringAt(c.threadID).value_or(empty);
  m.subject = r.stringAt(c.subject).value_or(empty);
  m.from = Address{r.stringAt(c.fromName), r.stringAt(c.fromAddr).value_or(empty)};
  m.to = decodeAddresses(r.stringAt(c.to));
  m.cc = decodeAddresses(r.stringAt(c.cc));
  m.replyTo = decodeAddresses(r.stringAt(c.replyTo));
  // A row without a date reads as the start of 1970, so the decoded message no longer shows that
  // the date was missing. Code that must tell the two apart reads the date column itself, as
  // threadsInFolders does.
  m.date = fromUnixSeconds(r.realAt(c.date).value_or(0));
  m.snippet = r.stringAt(c.snippet).value_or(empty);
  m.seen = r.int64At(c.seen) != 0;
  m.flagged = r.int64At(c.flagged) != 0;
  m.answered = r.int64At(c.answered) != 0;
  m.hasAttachments = r.int64At(c.hasAttachments) != 0;
  m.category = r.int64At(c.category) == 1 ? MailCategory::other : MailCategory::important;
  m.tab = mailTabFromRaw(r.int64At(c.tab)).value_or(MailTab::none);
  m.isBulk = r.int64At(c.isBulk) != 0;
  m.listUnsubscribe = r.stringAt(c.listUnsub);
  m.listUnsubscribePost = r.int64At(c.listUnsubPost) != 0;
  m.bodyText = r.stringAt(c.bodyText);
  m.bodyHTML = r.stringAt(c.bodyHTML);
  m.bodyLoaded = r.int64At(c.bodyLoaded) != 0;
  if (const auto s = r.realAt(c.snoozeUntil)) m.snoozeUntil = fromUnixSeconds(*s);
  m.labels = r.stringAt(c.labels).value_or(empty).split(QLatin1Char(','), Qt::SkipEmptyParts);
  m.size = r.int64At(c.size);
  m.folderRole = folderRoleFromRaw(r.stringAt(c.folderRole).value_or(empty)).value_or(FolderRole::other);
  m.calendarInvite = r.stringAt(c.invite);
  // Only the grouped conversation queries give tcount and tunread, and only tcount is tested, so a
  // query that selects one must select both. A plain row stands for a conversation of one, with
  // threadUnread 0 whatever its own seen flag says.
  if (c.tcount >= 0) {
    m.threadCount = int(r.int64At(c.tcount));
    m.threadUnread = int(r.int64At(c.tunread));
  } else {
    m.threadCount = 1;
    m.threadUnread = 0;
  }
  return m;
}

// The columns are resolved at the first row, because they need a row to ask. The outcome of the
// read is not passed on: a caller that must tell a failed read from no rows has to use queryRows
// itself, as snoozeEnded does.
QList<MailMessage> MailStore::messagesForSQL(const QString &sql, const QList<Value> &args) {
  QList<MailMessage> out;
  std::optional<MessageColumns> columns;
  queryRows(sql, args, [&](const Row &r) {
    if (!columns) columns.emplace(r);
    out.push_back(decodeMessage(r, *columns));
  });
  return out;
}

// Turns a date into the first rowid of its millisecond. Each millisecond owns kDateRowidSpan
// rowids in a row, so a later millisecond always has higher rowids and rowid order is date order.
// For 1.2345 seconds the millisecond is 1234, and the base is kDatedBase + (1234 + 2208988800000)
// * kDateRowidSpan. The flag is false for a date outside the covered range, whose base no longer
// tells the date.
std::pair<qint64, bool> dateRowidBase(std::optional<double> date) {
  constexpr qint64 kDatedBase = qint64(1) << 41;
  constexpr double kMillisBefore1970 = 2208988800000.0;
  constexpr double kMillisCovered = double(qint64(1) << 43);
  if (!date) return {kUndatedRowidBase, true};
  const double ms = std::floor(*date * 1000.0) + kMillisBefore1970;
  if (!(ms >= 0)) return {kDatedBase, false};  // also NaN
  if (ms >= kMillisCovered) return {kDatedBase + (qint64(1) << 43) - kDateRowidSpan, false};
  return {kDatedBase + qint64(ms) * kDateRowidSpan, true};
}

// Finds the next free rowid in the block of the date's millisecond: the base if the block is
// empty, otherwise one above the highest in use. With rows at base and base + 1 it gives base + 2;
// gaps left by deleted rows lower down are not filled. Nothing is returned when the last rowid of
// the block is in use or the probe fails, and upsertEncoded then lets SQLite choose.
std::optional<qint64> MailStore::rowidForDate(std::optional<double> date) {
  static const char *const probeSQL = "SELECT max(rowid) FROM messages WHERE rowid BETWEEN ? AND ?";
  const auto [base, inRange] = dateRowidBase(date);
  // Prepared on first use and kept for later calls. After a failed prepare the pointer goes back
  // to null, so the next call tries again.
  if (!rowidProbeStmt_ &&
      (sqlite3_prepare_v3(db_, probeSQL, -1, SQLITE_PREPARE_PERSISTENT, &rowidProbeStmt_, nullptr) != SQLITE_OK ||
       !rowidProbeStmt_)) {
    logError("store: prepare ", QString::fromLatin1(probeSQL));
    sqlite3_finalize(rowidProbeStmt_);
    rowidProbeStmt_ = nullptr;
    noteRowsOutOfDateOrder();
    return std::nullopt;
  }
  // BETWEEN includes both ends, hence the - 1: the next rowid already belongs to the following
  // millisecond.
  sqlite3_bind_int64(rowidProbeStmt_, 1, base);
  sqlite3_bind_int64(rowidProbeStmt_, 2, base + kDateRowidSpan - 1);
  std::optional<qint64> out;
  const int rc = sqlite3_step(rowidProbeStmt_);
  // An aggregate without GROUP BY gives one row even over an empty range, with NULL for max(). So
  // it is the column type, not a missing row, that shows a free block.
  if (rc == SQLITE_ROW && sqlite3_column_type(rowidProbeStmt_, 0) == SQLITE_NULL)
    out = base;
  else if (rc == SQLITE_ROW && sqlite3_column_int64(rowidProbeStmt_, 0) < base + kDateRowidSpan - 1)
    out = sqlite3_column_int64(rowidProbeStmt_, 0) + 1;
  // The results are read before this point. Without the reset the finished probe would stay active
  // and could hold its read open.
  sqlite3_reset(rowidProbeStmt_);
  // Outside the covered dates, or a full millisecond: the row still goes in,
  // under a rowid SQLite picks, and searches go back to sorting by date.
  if (!out || !inRange) noteRowsOutOfDateOrder();
  return out;
}

// Marks the store for good as one whose rowids cannot stand in for dates, which makes
// rowsFollowDate false. The early return keeps a batch with many such rows to one log line and one
// write.
void MailStore::noteRowsOutOfDateOrder() {
  if (kvValue(QString::fromLatin1(kRowsByDateKey)) == QLatin1String("inexact")) return;
  log(QStringLiteral("store: a message rowid out of date order; searches sort by date"));
  setKVValue(QString::fromLatin1(kRowsByDateKey), QStringLiteral("inexact"));
}

// Only "done" counts. A missing key, "inexact" or any other value means that searches must sort by
// date.
bool MailStore::rowsFollowDate() { return kvValue(QString::fromLatin1(kRowsByDateKey)) == QLatin1String("done"); }

// An unknown id and a failed read both give nullopt. The callers here treat either as a message
// that is not there.
std::optional<qint64> MailStore::rowidOf(const QString &id) {
  const QList<qint64> r = queryInt64s(QStringLiteral("SELECT rowid FROM messages WHERE id=?"), {id});
  if (r.isEmpty()) return std::nullopt;
  return r.first();
}

// Text is turned into UTF-8 bytes that the cell owns, so that stepCells can bind them without
// another copy. An absent text or number leaves the cell at its default kind, and so does a blob.
MailStore::EncodedMessages::Cell MailStore::EncodedMessages::cellOf(const Value &v) {
  Cell c;
  switch (v.kind()) {
    case Value::Kind::text:
      if (v.asText()) {
        c.kind = Cell::Kind::text;
        c.text = v.asText()->toUtf8();
      }
      break;
    case Value::Kind::integer:
      c.kind = Cell::Kind::integer;
      c.integer = v.asInteger();
      break;
    case Value::Kind::real:
      if (v.asReal()) {
        c.kind = Cell::Kind::real;
        c.real = *v.asReal();
      }
      break;
    case Value::Kind::blob:
      break;  // message rows hold no blobs
  }
  return c;
}

// Encoding needs neither the database nor its lock. The text and JSON work for a whole chunk is
// therefore done before upsertMessages opens its transaction.
MailStore::EncodedMessages::EncodedMessages(const QList<MailMessage> &messages) {
  rows_.reserve(size_t(messages.size()));
  for (const MailMessage &m : messages) append(m);
}

// Prepares one message as two sets of cells: the 28 columns of the message row after the rowid,
// and the four texts of its full-text row.
void MailStore::EncodedMessages::append(const MailMessage &m) {
  // The order is that of the column list in kUpsertSQL, and nothing checks it at compile time: two
  // values swapped here would land in each other's columns. The thread key has to stay at
  // kThreadCell and the date at kDateCell.
  const Value values[] = {
      m.id,
      m.account,
      m.folder,
      m.uid,
      m.messageID,
      m.inReplyTo,
      m.references.join(QLatin1Char(' ')),
      m.threadID,
      m.subject,
      m.from.name,
      m.from.email,
      encodeAddresses(m.to),
      encodeAddresses(m.cc),
      encodeAddresses(m.replyTo),
      toUnixSeconds(m.date),
      m.snippet,
      m.seen,
      m.flagged,
      m.answered,
      m.hasAttachments,
      toRaw(m.category),
      m.isBulk,
      m.listUnsubscribe,
      m.listUnsubscribePost,
      m.size,
      toRaw(m.folderRole),
      m.labels.join(QLatin1Char(',')),
      toRaw(m.tab),
  };
  Encoded e;
  e.row.reserve(std::size(values));
  for (const Value &v : values) e.row.push_back(cellOf(v));
  // Name and address share one full-text column, so a search finds the sender by either. Without a
  // name the text is the address after a space.
  const QString sender = m.from.name.value_or(QString()) + QLatin1Char(' ') + m.from.email;
  // The order of the full-text columns: id, subject, sender, body. The snippet fills the body
  // column until the loaded body replaces it. The id has to stay first, because upsertEncoded
  // reads it back from the front.
  for (const QString *t : {&m.id, &m.subject, &sender, &m.snippet}) e.text.push_back(cellOf(*t));
  rows_.push_back(std::move(e));
}

// Fills in a thread key found after encoding. The index must be below the number of messages and
// is not checked. The key counts only for messages new to the store, as the upsert leaves the
// thread key of a known one alone.
void MailStore::EncodedMessages::setThreadID(qsizetype i, const QString &threadID) {
  rows_[size_t(i)].row[kThreadCell] = cellOf(threadID);
}

// Moves the other batch behind this one and keeps the order of both. An empty batch simply takes
// over the other's storage.
void MailStore::EncodedMessages::append(EncodedMessages &&more) {
  if (rows_.empty()) {
    rows_ = std::move(more.rows_);
    return;
  }
  rows_.insert(rows_.end(), std::make_move_iterator(more.rows_.begin()), std::make_move_iterator(more.rows_.end()));
  more.rows_.clear();
}

// Binds the cells to a kept statement and runs it once. The statement is prepared on first use and
// handed back through the reference. With leadsWithRowid, parameter 1 is the rowid and the cells
// start at 2; a missing rowid is bound as NULL, which lets SQLite pick one. A caller that passes
// rowidTaken learns of a rowid already in use through it, without an error in the log.
bool MailStore::stepCells(sqlite3_stmt *&stmt, const char *sql, const std::vector<EncodedMessages::Cell> &cells,
                          bool leadsWithRowid, std::optional<qint64> rowid, bool *rowidTaken) {
  if (!stmt && (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK || !stmt)) {
    logError("store: prepare ", QString::fromUtf8(sql));
    sqlite3_finalize(stmt);
    stmt = nullptr;
    return false;
  }
  using Kind = EncodedMessages::Cell::Kind;
  int i = 1;
  bool bound = !leadsWithRowid ||
               (rowid ? sqlite3_bind_int64(stmt, i, *rowid) : sqlite3_bind_null(stmt, i)) == SQLITE_OK;
  if (leadsWithRowid) ++i;
  // The cells outlive the step: the statement is reset before they go.
  for (const EncodedMessages::Cell &c : cells) {
    // After the first failed bind the rest are skipped and the statement is not run, so a row with
    // some of its values missing is never written.
    if (!bound) break;
    int rc = SQLITE_OK;
    switch (c.kind) {
      case Kind::null: rc = sqlite3_bind_null(stmt, i); break;
      case Kind::integer: rc = sqlite3_bind_int64(stmt, i, c.integer); break;
      case Kind::real: rc = sqlite3_bind_double(stmt, i, c.real); break;
      // SQLITE_STATIC means that SQLite keeps a pointer to these bytes and copies nothing.
      case Kind::text: rc = sqlite3_bind_text(stmt, i, c.text.constData(), int(c.text.size()), SQLITE_STATIC); break;
    }
    bound = rc == SQLITE_OK;
    ++i;
  }
  const int rc = bound ? sqlite3_step(stmt) : SQLITE_MISUSE;
  bool ok = true;
  if (!bound) {
    logError("store: bind ", QString::fromUtf8(sql));
    ok = false;
  } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    // The extended code is needed: the plain one says only that some constraint failed, not that
    // it was the rowid's.
    const int code = sqlite3_extended_errcode(db_);
    if (rowidTaken && (code == SQLITE_CONSTRAINT_ROWID || code == SQLITE_CONSTRAINT_PRIMARYKEY))
      *rowidTaken = true;
    else
      logError("store: step ", QString::fromUtf8(sql));
    ok = false;
  }
  // This runs after a failure as well, so that the kept statement can be used again. Clearing the
  // bindings drops the pointers into the cells, which may be gone by the next call.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return ok;
}

// Writes the message row and, where needed, its full-text row under the same rowid. Whether the
// message was new is read from the connection's last insert rowid, which moves on an insert but
// not on an update; the lock is held throughout so that no insert from another thread can move it
// in between.
bool MailStore::upsertEncoded(const EncodedMessages::Encoded &m) {
  static const QByteArray upsertSQL = kUpsertSQL.toUtf8();
  static const char *const ftsSQL = "INSERT OR REPLACE INTO fts(rowid, id, subject, sender, body) VALUES(?,?,?,?,?)";
  std::lock_guard g(lock_);
  if (!open_) {
    logError("store: prepare ", kUpsertSQL, QStringLiteral("store not open"));
    return false;
  }
  // The full-text row is written only for a message row that was written.
  const qint64 before = sqlite3_last_insert_rowid(db_);
  // A cell that is not a real number means no date, and the row then goes among the undated
  // rowids.
  const EncodedMessages::Cell &date = m.row[kDateCell];
  const std::optional<double> when =
      date.kind == EncodedMessages::Cell::Kind::real ? std::optional(date.real) : std::nullopt;
  // Nearly every row is the first of its millisecond: it goes in under that
  // millisecond's first rowid, and only a row that finds it taken looks up
  // the next free one, rather than every row running a look-up first.
  const auto [base, inRange] = dateRowidBase(when);
  bool taken = false;
  // Only a taken rowid goes on to the second attempt; any other error ends here. For the second
  // message of one millisecond, the first try at base fails and sets taken, rowidForDate finds
  // base as the highest in use, and the row goes in under base + 1.
  if (inRange && !stepCells(upsertStmt_, upsertSQL.constData(), m.row, true, base, &taken) && !taken) return false;
  if ((!inRange || taken) && !stepCells(upsertStmt_, upsertSQL.constData(), m.row, true, rowidForDate(when)))
    return false;
  const qint64 after = sqlite3_last_insert_rowid(db_);
  // A new row (an update leaves the last insert rowid alone). OR REPLACE
  // drops a row some other writer may have left under this reused rowid.
  if (after != before) return stepCells(ftsInsertStmt_, ftsSQL, m.text, true, after);
  // A known message (or a new one that reused the last rowid): index it only
  // when it has no full-text row yet.
  const QString id = QString::fromUtf8(m.text.front().text);
  // The rowid is looked up again because a known message keeps the one it was first stored under,
  // which need not be the one just tried.
  const std::optional<qint64> rowid = rowidOf(id);
  if (!rowid) return false;
  const QList<QString> existing =
      query<QString>(QStringLiteral("SELECT id FROM fts WHERE rowid=?"), {*rowid},
                     [](const Row &r) { return std::optional(r.stringAt(0).value_or(QString())); });
  // The id is compared as well, since the full-text row under this rowid could belong to another
  // message; that one is replaced below. Returning here also protects an indexed body, which the
  // rewrite would turn back into the snippet.
  if (!existing.isEmpty() && existing.first() == id) return true;
  return stepCells(ftsInsertStmt_, ftsSQL, m.text, true, *rowid);
}

// Stores one message without opening a transaction. Outside a caller's transaction the message row
// and its full-text row are committed one after the other.
bool MailStore::upsertMessages(const MailMessage &m) {
  EncodedMessages one;
  one.append(m);
  return upsertEncoded(one.rows_.front());
}

bool MailStore::upsertMessages(const QList<MailMessage> &chunk) { return upsertMessages(EncodedMessages(chunk)); }

// Stores the chunk in one transaction. A row that fails is left out and the rest go on, so true
// means that the commit held, not that every message was written.
bool MailStore::upsertMessages(const EncodedMessages &chunk) {
  Transaction t(*this);
  if (!t.began()) {
    log(QStringLiteral("store: %1 messages not stored, no transaction").arg(chunk.size()));
    return false;
  }
  // Oldest first: the full-text index writes rowids in rising order within a
  // transaction, and flushes what it holds whenever one goes back.
  using Kind = EncodedMessages::Cell::Kind;
  std::vector<const EncodedMessages::Encoded *> rows;
  rows.reserve(chunk.rows_.size());
  for (const EncodedMessages::Encoded &m : chunk.rows_) rows.push_back(&m);
  // Undated messages sort before all dated ones.
  auto dateOf = [](const EncodedMessages::Encoded *m) {
    const EncodedMessages::Cell &c = m->row[kDateCell];
    return c.kind == Kind::real ? c.real : -std::numeric_limits<double>::infinity();
  };
  // The sort is stable and works on pointers: no encoded row is copied, and messages of the same
  // date take their rowids in the order of the chunk.
  std::stable_sort(rows.begin(), rows.end(), [&](auto *a, auto *b) { return dateOf(a) < dateOf(b); });
  for (const EncodedMessages::Encoded *m : rows) upsertEncoded(*m);
  return t.commit();
}

// The full-text row goes first, because its rowid is found through the message row. The second
// delete runs even if the first failed, and both must succeed for true; an id that is not stored
// counts as success. rekeyMessage calls this with lock_ already held, so that lock must be one a
// thread can take twice.
bool MailStore::deleteMessage(const QString &id) {
  std::lock_guard g(lock_);
  const bool fts = run(QStringLiteral("DELETE FROM fts WHERE rowid=(SELECT rowid FROM messages WHERE id=?)"), {id});
  return run(QStringLiteral("DELETE FROM messages WHERE id=?"), {id}) && fts;
}

// Gives a moved message its new id, folder, uid and role in place. The row keeps its rowid, and
// with it the body, snooze, labels and full-text entry, none of which has to be loaded or indexed
// again.
bool MailStore::rekeyMessage(const QString &oldID, const QString &newID, const QString &folder, qint64 uid,
                             FolderRole role) {
  std::lock_guard g(lock_);
  // Inside a caller's transaction a savepoint keeps the steps together and
  // lets them be undone without ending that transaction.
  const bool nested = inTransaction();
  if (!exec(nested ? QStringLiteral("SAVEPOINT rekey") : QStringLiteral("BEGIN IMMEDIATE"))) return false;
  // ROLLBACK TO undoes the work but leaves the savepoint open, so it is released as well; the
  // caller's transaction goes on as if nothing had been tried.
  const auto undo = [&] {
    exec(nested ? QStringLiteral("ROLLBACK TO rekey; RELEASE rekey") : QStringLiteral("ROLLBACK"));
    return false;
  };
  // The source is looked up first: without it the destination row must stay,
  // or the moved message would be gone from both places.
  const auto rowid = rowidOf(oldID);
  if (!rowid) return undo();
  // A copy already synchronised from the destination gives way.
  if (oldID != newID && !deleteMessage(newID)) return undo();
  if (!run(QStringLiteral("UPDATE messages SET id=?, folder=?, uid=?, folder_role=? WHERE id=?"),
           {newID, folder, uid, toRaw(role), oldID}) ||
      !run(QStringLiteral("UPDATE fts SET id=? WHERE rowid=?"), {newID, *rowid}))
    return undo();
  // In a caller's transaction the change becomes lasting only when that transaction commits.
  return exec(nested ? QStringLiteral("RELEASE rekey") : QStringLiteral("COMMIT"));
}

// Replaces the indexed body only; the message row stays as it is. The lock covers both steps, so
// the rowid cannot pass to another message of this process between the look-up and the update.
bool MailStore::setFullTextBody(const QString &id, const QString &body) {
  std::lock_guard g(lock_);
  const auto rowid = rowidOf(id);
  if (!rowid) return false;
  return run(QStringLiteral("UPDATE fts SET body=? WHERE rowid=?"), {body, *rowid});
}

bool MailStore::storeLoadedBody(const QString &id, const LoadedBody &b) {
  return storeLoadedBodies({{id, &b}}).value(0, false);
}

// Stores several bodies in one transaction, all or none. The result has one entry for each input
// in the same order: false for a message no longer stored, and false throughout when a step or the
// commit fails.
QList<bool> MailStore::storeLoadedBodies(const QList<std::pair<QString, const LoadedBody *>> &bodies) {
  QList<bool> stored(bodies.size(), false);  // set only once the commit held
  if (bodies.isEmpty()) return stored;
  Transaction t(*this);
  if (!t.began()) return stored;
  // The rows first, each its own statement; then their full-text rows,
  // rowids rising: a savepoint for each body, or a rowid below the one
  // before, made the index write out a segment of one row every time.
  std::vector<std::pair<qint64, qsizetype>> byRowid;
  byRowid.reserve(size_t(bodies.size()));
  for (qsizetype i = 0; i < bodies.size(); ++i) {
    const auto &[id, b] = bodies[i];
    const std::optional<qint64> rowid = rowidOf(id);
    if (!rowid) continue;  // gone meanwhile: nothing to store
    // COALESCE keeps the stored snippet when the body brought none. The other columns are
    // overwritten even with null, and body_loaded=1 takes the message off the list of
    // bodiesToLoad.
    if (!run(QStringLiteral("UPDATE messages SET body_text=?, body_html=?, body_loaded=1, has_attachments=?, "
                            "invite=?, snippet=COALESCE(?, snippet), attach_names=? WHERE rowid=?"),
             {b->text, b->html, b->hasAttachments, b->invite, b->snippet, b->attachNames, *rowid})) {
      t.rollback();
      return stored;  // all false
    }
    // The input position travels with the rowid, because the sort below changes the order and the
    // results must still reach the right entries.
    byRowid.emplace_back(*rowid, i);
  }
  // Pairs of equal rowid sort by input position. If one message is given twice, the later body is
  // therefore written last in the index, as it was in the message row.
  std::sort(byRowid.begin(), byRowid.end());
  for (const auto &[rowid, i] : byRowid) {
    if (!run(QStringLiteral("UPDATE fts SET body=? WHERE rowid=?"), {bodies[i].second->fullText, rowid})) {
      t.rollback();
      return stored;  // all false
    }
  }
  if (!t.commit()) return stored;  // all false
  for (const auto &[rowid, i] : byRowid) stored[i] = true;
  return stored;
}

// Messages whose body is stored but whose full-text body is empty, newest first. The join leaves
// out messages with no full-text row at all, which reindexStoredBody could not update either.
QStringList MailStore::loadedBodiesMissingFromIndex(const QString &account) {
  return queryIDs(QStringLiteral("SELECT m.id FROM messages m JOIN fts f ON f.rowid = m.rowid WHERE m.account=? AND "
                                 "m.body_loaded=1 AND COALESCE(f.body, '') = '' ORDER BY m.date DESC"),
                  {account});
}

// Rebuilds the indexed body from the stored columns: at most 20000 characters of the text, a
// newline, the attachment names on one line, a newline. Text "Hi" with names "a.pdf" and "b.pdf"
// gives "Hi", then "a.pdf b.pdf". Even a message without text or names gets two newlines, so
// loadedBodiesMissingFromIndex does not return it again.
bool MailStore::reindexStoredBody(const QString &id) {
  std::lock_guard g(lock_);
  const auto rowid = rowidOf(id);
  if (!rowid) return false;
  return run(QStringLiteral("UPDATE fts SET body=(SELECT substr(COALESCE(body_text, ''), 1, 20000) || char(10) || "
                            "replace(COALESCE(attach_names, ''), char(10), ' ') || char(10) FROM messages "
                            "WHERE rowid=?1) WHERE rowid=?1"),
             {*rowid});
}

std::optional<MailMessage> MailStore::message(const QString &id) {
  const QList<MailMessage> r = messagesForSQL(QStringLiteral("SELECT * FROM messages WHERE id=?"), {id});
  if (r.isEmpty()) return std::nullopt;
  return r.first();
}

// The rows come in whatever order SQLite finds them, not in the order of the ids. Unknown ids are
// missing from the result, and an id given twice gives one row. Each id takes a bound parameter,
// of which SQLite allows a limited number per statement.
QList<MailMessage> MailStore::messagesWithIDs(const QStringList &ids) {
  if (ids.isEmpty()) return {};
  QList<Value> values;
  values.reserve(ids.size());
  QStringList marks;
  for (const QString &id : ids) {
    values << id;
    marks << QStringLiteral("?");
  }
  return messagesForSQL(QStringLiteral("SELECT * FROM messages WHERE id IN (") + marks.join(QLatin1Char(',')) +
                            QLatin1Char(')'),
                        values);
}

QList<qint64> MailStore::folderUIDs(const QString &account, const QString &path) {
  return queryUIDs(QStringLiteral("SELECT uid FROM messages WHERE account=? AND folder=?"), {account, path});
}

// Keeps a failed read (nullopt) apart from an account without mail (false), so that a caller does
// not take an error for an empty account.
std::optional<bool> MailStore::hasMessages(const QString &account) {
  bool any = false;
  const bool read = queryRowsWhile(QStringLiteral("SELECT 1 FROM messages WHERE account=? LIMIT 1"), {account},
                                   [&](const Row &) {
                                     any = true;
                                     return false;
                                   });
  if (!read) return std::nullopt;
  return any;
}

// Inbox and Sent messages still without a body, newest first. The size limit is exclusive: a
// message of exactly belowSize is left out.
QStringList MailStore::bodiesToLoad(const QString &account, qint64 belowSize, int limit) {
  return queryIDs(QStringLiteral("SELECT id FROM messages WHERE account=? AND body_loaded=0 AND size < ? AND "
                                 "folder_role IN ('inbox','sent')\nORDER BY date DESC LIMIT ?"),
                  {account, belowSize, limit});
}

std::optional<QStringList> MailStore::loadedBodiesWithAttachments(const QString &account, int limit) {
  QStringList ids;
  const bool read = queryRows(QStringLiteral("SELECT id FROM messages WHERE account=? AND body_loaded=1 AND "
                                             "has_attachments=1 ORDER BY date DESC LIMIT ?"),
                              {account, limit}, [&](const Row &r) { ids << r.string("id").value_or(QString()); });
  if (!read) return std::nullopt;
  return ids;
}

QStringList MailStore::accountMessageIDs(const QString &account) {
  return queryIDs(QStringLiteral("SELECT id FROM messages WHERE account=?"), {account});
}

// One conversation's rows in one folder, newest first and without bodies. INDEXED BY is an order,
// not a hint: if idx_msg_thread is missing, the statement fails instead of running slowly. A
// negative limit means no limit to SQLite.
QList<MailMessage> MailStore::threadInFolder(const QString &threadID, const QString &account, const QString &folder,
                                             int limit) {
  // Without statistics the planner would take the folder index (two
  // equalities) and read the whole folder.
  return messagesForSQL(QStringLiteral("SELECT ") + MailboxQueries::listColumns() +
                            QStringLiteral(" FROM messages INDEXED BY idx_msg_thread WHERE thread_id=? AND account=? "
                                           "AND folder=? ORDER BY date DESC LIMIT ") +
                            QString::number(limit),
                        {threadID, account, folder});
}

// Does the work of threadInFolder for many rows in one statement. The result has one list for each
// input row, in the same order: for rows of conversations A, B, A it reads two places, notes them
// as 0, 1, 0 and returns three lists, the first and last alike.
QList<QList<MailMessage>> MailStore::threadsInFolders(const QList<MailMessage> &rows, int limit) {
  // Rows of one conversation share one place, so a conversation is read once
  // however many of its rows are asked for.
  QHash<QString, int> placeOf;
  QList<int> placeOfRow;
  QJsonArray places;
  placeOfRow.reserve(rows.size());
  for (const MailMessage &m : rows) {
    // The zero characters keep the parts apart: without them "ab" and "c" would give the same key
    // as "a" and "bc".
    const QString key = m.threadID + QChar(0) + m.account + QChar(0) + m.folder;
    auto it = placeOf.constFind(key);
    if (it == placeOf.constEnd()) {
      // The number given here is the position in the JSON array, which json_each reports as key.
      // That is how a result row finds its way back to its place.
      it = placeOf.insert(key, int(places.size()));
      places.append(QJsonArray{m.threadID, m.account, m.folder});
    }
    placeOfRow << *it;
  }
  QList<QList<MailMessage>> byPlace(places.size());
  if (!places.isEmpty()) {
    // Each row with its stored date, which orders it as SQL would: no date
    // sorts last.
    std::vector<std::vector<std::pair<double, MailMessage>>> found(places.size());
    std::optional<MessageColumns> columns;
    // The places as a table on the outside of the join, so each is looked up
    // in the conversation index as threadInFolder does. Each place's rows are
    // put newest first here: a sort in SQL would copy every whole row.
    const bool read = queryRows(
        QStringLiteral("WITH p(place, t, a, f) AS (SELECT key, json_extract(value, '$[0]'), "
                       "json_extract(value, '$[1]'), json_extract(value, '$[2]') FROM json_each(?)) "
                       "SELECT p.place AS place, ") +
            MailboxQueries::listColumns() +
            QStringLiteral(" FROM p CROSS JOIN messages INDEXED BY idx_msg_thread ON messages.thread_id = p.t "
                           "AND messages.account = p.a AND messages.folder = p.f"),
        {QString::fromUtf8(QJsonDocument(places).toJson(QJsonDocument::Compact))}, [&](const Row &r) {
          if (!columns) columns.emplace(r);
          found[size_t(r.int64("place"))].emplace_back(r.real("date").value_or(-std::numeric_limits<double>::infinity()),
                                                       decodeMessage(r, *columns));
        });
    // After a failed read every list stays empty, even if some rows had already arrived.
    if (read)
      for (size_t p = 0; p < found.size(); ++p) {
        auto &rowsOfPlace = found[p];
        std::stable_sort(rowsOfPlace.begin(), rowsOfPlace.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<MailMessage> &into = byPlace[qsizetype(p)];
        // The clamp keeps a negative limit from turning into a huge unsigned size. The loop below
        // gives no rows for a limit of 0 or less, so a negative limit does not mean "all" here as
        // it does in threadInFolder.
        into.reserve(qsizetype(std::min<size_t>(rowsOfPlace.size(), size_t(std::max(limit, 0)))));
        for (auto &row : rowsOfPlace) {
          if (into.size() >= limit) break;
          into.push_back(std::move(row.second));
        }
      }
  }
  QList<QList<MailMessage>> out;
  out.reserve(rows.size());
  for (const int place : placeOfRow) out << byPlace[place];
  return out;
}

// One page of the messages whose snooze ended after `from` and up to and including `through`.
// Back-to-back ranges thus neither miss a message nor give it twice. `after` is the time and id of
// the last row of the page before. `times` gets one snooze time per returned message; it is added
// to and not cleared first.
std::optional<QList<MailMessage>> MailStore::snoozeEnded(double from, double through,
                                                         const std::optional<std::pair<double, QString>> &after,
                                                         int limit, QList<double> &times) {
  // Ordered by the snooze time, so the snoozed messages' own index serves
  // both the range and the order (the planner picks it; a store without it
  // still answers).
  QList<Value> values{from, through};
  QString sql = QStringLiteral("SELECT * FROM messages WHERE snooze_until IS NOT NULL AND snooze_until > ? AND "
                               "snooze_until <= ?");
  // The id breaks ties, so a page may end in the middle of messages with the same snooze time.
  // After a page ending at time 100 with id "b", the next one starts with id "c" at 100 if there
  // is one, otherwise with a later time.
  if (after) {
    sql += QStringLiteral(" AND (snooze_until > ? OR (snooze_until = ? AND id > ?))");
    values << after->first << after->first << after->second;
  }
  sql += QStringLiteral(" ORDER BY snooze_until, id LIMIT ") + QString::number(limit);
  QList<MailMessage> page;
  const bool read = queryRows(sql, values, [&](const Row &r) {
    page << decodeMessage(r);
    times << r.real("snooze_until").value_or(through);
  });
  if (!read) return std::nullopt;
  return page;
}

// Counts stored rows outside Sent that answer the message directly or name it among their
// references. A reply kept in two folders counts twice. A failed read gives nullopt, not zero.
std::optional<qint64> MailStore::replyCount(const QString &messageID) {
  // The id is matched literally inside References: % and _ in a Message-ID
  // are ordinary characters, not wildcards.
  const QList<qint64> n = queryInt64s(
      QStringLiteral("SELECT COUNT(*) FROM messages WHERE (in_reply_to=? OR refs LIKE ? ESCAPE '\\') AND "
                     "folder_role != 'sent'"),
      {messageID, QStringLiteral("%") + escapeLike(messageID) + QStringLiteral("%")});
  if (n.isEmpty()) return std::nullopt;
  return n.first();
}

// The parameter is matched against the id column, not against message_id. The list replaces the
// stored labels, and an empty one clears them, unlike the upsert, where empty labels change
// nothing. Names are joined by commas and split at commas when read, so a name must not contain
// one.
bool MailStore::setLabels(const QString &messageID, const QStringList &labels) {
  return run(QStringLiteral("UPDATE messages SET labels=? WHERE id=?"), {labels.join(QLatin1Char(',')), messageID});
}

// The numbered parameters let each flag be bound once and used both in the assignment and in the
// comparison. IS NOT also treats a stored NULL as different, where != would skip the row.
bool MailStore::setServerFlags(const QString &id, bool seen, bool flagged, bool answered) {
  // Each pass refreshes every known message's flags, and most are as
  // stored: those rows are not written, so their index entries stay and the
  // kept reads see no change.
  return run(QStringLiteral("UPDATE messages SET seen=?1, flagged=?2, answered=?3 WHERE id=?4 AND "
                            "(seen IS NOT ?1 OR flagged IS NOT ?2 OR answered IS NOT ?3)"),
             {seen, flagged, answered, id});
}

bool MailStore::setSeen(const QString &id, bool seen) {
  return run(QStringLiteral("UPDATE messages SET seen=? WHERE id=?"), {seen, id});
}

bool MailStore::setFlagged(const QString &id, bool flagged) {
  return run(QStringLiteral("UPDATE messages SET flagged=? WHERE id=?"), {flagged, id});
}

bool MailStore::setCategory(const QString &id, MailCategory category) {
  return run(QStringLiteral("UPDATE messages SET category=? WHERE id=?"), {toRaw(category), id});
}

bool MailStore::setTab(const QString &id, MailTab tab) {
  return run(QStringLiteral("UPDATE messages SET tab=? WHERE id=?"), {toRaw(tab), id});
}

bool MailStore::setAnswered(const QString &id) {
  return run(QStringLiteral("UPDATE messages SET answered=? WHERE id=?"), {1, id});
}

// No time is written as NULL, which ends the snooze: snoozeEnded passes over rows without a time.
bool MailStore::setSnoozeUntil(const QString &id, std::optional<double> until) {
  return run(QStringLiteral("UPDATE messages SET snooze_until=? WHERE id=?"), {Value::real(until), id});
}

namespace {

QString jsonText(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

}  // namespace

// All ids travel as one bound JSON array, so their number does not run into the parameter limit,
// and a single statement changes all the rows or none. An empty list succeeds without touching the
// database.
bool MailStore::setSeenOfIDs(const QStringList &ids, bool seen) {
  if (ids.isEmpty()) return true;
  return run(QStringLiteral("UPDATE messages SET seen=? WHERE id IN (SELECT value FROM json_each(?))"),
             {seen, jsonText(QJsonArray::fromStringList(ids))});
}

bool MailStore::setFlaggedOfIDs(const QStringList &ids, bool flagged) {
  if (ids.isEmpty()) return true;
  return run(QStringLiteral("UPDATE messages SET flagged=? WHERE id IN (SELECT value FROM json_each(?))"),
             {flagged, jsonText(QJsonArray::fromStringList(ids))});
}

bool MailStore::setCategoryOfIDs(const QStringList &ids, MailCategory category) {
  if (ids.isEmpty()) return true;
  return run(QStringLiteral("UPDATE messages SET category=? WHERE id IN (SELECT value FROM json_each(?))"),
             {toRaw(category), jsonText(QJsonArray::fromStringList(ids))});
}

// Sets different labels on many messages in one statement, by joining the table to a JSON array of
// id and label pairs. As in setLabels, an empty list clears a message's labels.
bool MailStore::setLabelsOfIDs(const QList<QPair<QString, QStringList>> &labelsByID) {
  // One pair an id, the last given winning as it would row by row: an
  // update joined to two pairs of one id takes either.
  QHash<QString, qsizetype> last;
  // Inserting again overwrites, so the table ends with the last position of each id. From (a, x),
  // (b, y), (a, z) it holds a at 2 and b at 1, and the loop below keeps (b, y) and (a, z).
  for (qsizetype i = 0; i < labelsByID.size(); ++i) last.insert(labelsByID[i].first, i);
  if (last.isEmpty()) return true;
  QJsonArray pairs;
  for (qsizetype i = 0; i < labelsByID.size(); ++i)
    if (last.value(labelsByID[i].first) == i)
      pairs.append(QJsonArray{labelsByID[i].first, labelsByID[i].second.join(QLatin1Char(','))});
  return run(QStringLiteral("UPDATE messages SET labels=j.labels FROM (SELECT json_extract(value, '$[0]') AS id, "
                            "json_extract(value, '$[1]') AS labels FROM json_each(?)) AS j WHERE messages.id=j.id"),
             {jsonText(pairs)});
}

// The condition is put into the SQL as it stands, so text from outside belongs in `values`, in the
// order of the question marks. Without the bodies a long list stays cheap to read.
QList<MailMessage> MailStore::messagesWithoutBodies(const QString &where, const QList<Value> &values, int limit) {
  return messagesForSQL(QStringLiteral("SELECT ") + MailboxQueries::listColumns() +
                            QStringLiteral(" FROM messages WHERE ") + where +
                            QStringLiteral(" ORDER BY date DESC LIMIT ") + QString::number(limit),
                        values);
}

// Like messagesWithoutBodies, but every column is read, bodies included.
QList<MailMessage> MailStore::messages(const QString &where, const QList<Value> &values, int limit) {
  return messagesForSQL(QStringLiteral("SELECT * FROM messages WHERE ") + where +
                            QStringLiteral(" ORDER BY date DESC LIMIT ") + QString::number(limit),
                        values);
}

QList<MailMessage> MailStore::newestInboxAndSent(int limit) {
  return messages(QStringLiteral("folder_role IN ('inbox','sent')"), {}, limit);
}

// The newest `limit` conversations with a row matching the condition, newest first; a negative
// limit gives all of them. With a single MAX in the query, SQLite takes the plain columns from the
// row that holds the maximum, so each result is the newest matching message. The counts cover
// matching rows only, not the whole conversation.
QList<MailMessage> MailStore::threads(const QString &where, const QList<Value> &values, int limit) {
  const QString aggregate =
      QStringLiteral("SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread FROM messages\n"
                     "WHERE ");
  if (limit < 0)
    return messagesForSQL(aggregate + where + QStringLiteral(" GROUP BY thread_id ORDER BY maxdate DESC LIMIT ") +
                              QString::number(limit),
                          values);
  // Grouping every matching row sorts whole rows, bodies included, which takes
  // hundreds of milliseconds on a large inbox. Instead walk the matching rows
  // newest first (an index gives that order) until the page's conversations
  // are known: a conversation's first row in that walk carries its newest
  // date, so this is exactly the page the grouping would give. Then group
  // only those conversations, with the same aggregate.
  QStringList page;
  QSet<QString> seen;
  // Rows without a thread key form one group under GROUP BY. They are noted apart and count as one
  // conversation toward the limit, since IN never matches NULL.
  bool nullThread = false;
  queryRowsWhile(QStringLiteral("SELECT thread_id FROM messages WHERE ") + where + QStringLiteral(" ORDER BY date DESC"),
                 values, [&](const Row &r) {
                   const std::optional<QString> t = r.stringAt(0);
                   if (!t) {
                     nullThread = true;
                   } else if (!seen.contains(*t)) {
                     seen.insert(*t);
                     page << *t;
                   }
                   // Stops the walk once the page is full. With a limit of 50 it ends at the row
                   // that brings in the 50th conversation, however many rows match after it.
                   return page.size() + (nullThread ? 1 : 0) < limit;
                 });
  if (page.isEmpty() && !nullThread) return {};
  QString in;
  QList<Value> args;
  for (const QString &t : page) {
    in += in.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
    args << t;
  }
  // The thread keys must come first: their question marks stand before those of the condition in
  // the statement below.
  args << values;
  QString match = QStringLiteral("thread_id IN (") + in + QLatin1Char(')');
  // If only rows without a key were found, the list is empty. SQLite accepts an empty IN list as
  // false, and the NULL test then selects the group alone.
  if (nullThread) match = QLatin1Char('(') + match + QStringLiteral(" OR thread_id IS NULL)");
  // Without statistics the planner would rather scan the clause's index for
  // a long IN list; the page's conversations are few, so look them up.
  const QString indexed = QStringLiteral(
      "SELECT *, MAX(date) AS maxdate, COUNT(*) AS tcount, SUM(seen = 0) AS tunread FROM messages "
      "INDEXED BY idx_msg_thread\nWHERE ");
  // The parentheses around the condition matter: AND binds tighter than OR, so a condition such as
  // "a OR b" would otherwise let in rows of other conversations through b.
  return messagesForSQL(indexed + match + QStringLiteral(" AND (") + where +
                            QStringLiteral(") GROUP BY thread_id ORDER BY maxdate DESC LIMIT ") + QString::number(limit),
                        args);
}

// The whole conversation over all accounts and folders, oldest first, with each message once even
// if copies of it lie in several folders.
QList<MailMessage> MailStore::thread(const QString &threadID) {
  QList<MailMessage> rows =
      messagesForSQL(QStringLiteral("SELECT * FROM messages WHERE thread_id=? ORDER BY date ASC"), {threadID});
  // Puts the preferred copy of each message ahead of the others, so that the loop below can keep
  // the first it meets. Being stable, the sort leaves rows of equal rank in date order, and the
  // older copy wins among them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const MailMessage &a, const MailMessage &b) { return roleRank(a.folderRole) < roleRank(b.folderRole); });
  QSet<QString> seen;
  QList<MailMessage> out;
  for (MailMessage &m : rows) {
    // Messages without a Message-ID use their own row id. Otherwise all of them would share one
    // key, and only the first would be kept.
    const QString key = m.messageID.isEmpty() ? m.id : m.messageID;
    if (seen.contains(key)) continue;
    seen.insert(key);
    out.push_back(std::move(m));
  }
  // The sort by folder broke the date order, which is restored here for the rows that are left.
  std::stable_sort(out.begin(), out.end(), [](const MailMessage &a, const MailMessage &b) { return a.date < b.date; });
  return out;
}

// Suggests up to `limit` different contacts for the text typed so far. An empty prefix matches
// every key and so gives the contacts written to most.
QList<QPair<std::optional<QString>, QString>> MailStore::contactSuggestions(const QString &prefix, int limit) {
  using P = QPair<std::optional<QString>, QString>;
  if (limit <= 0) return {};
  // A range of the keys' index (LIKE ignores ASCII case, as the keys'
  // collation does), most written-to first. One contact may match by several
  // keys, so more rows are read than asked for, and again if too few differ.
  const QString pattern = escapeLike(prefix) + QLatin1Char('%');
  // For a limit of 5 it reads 20 key rows, then 80, then 320, as long as fewer than 5 different
  // addresses come out and more keys may remain.
  for (int rows = limit * 4;; rows *= 4) {
    int read = 0;
    QSet<QString> seen;
    QList<P> out;
    queryRows(QStringLiteral("SELECT k.addr AS addr, c.name AS name FROM (SELECT addr, sent, received, last FROM "
                             "contact_keys WHERE key LIKE ? ESCAPE '\\' ORDER BY sent DESC, received DESC, last DESC "
                             "LIMIT ?) k JOIN contacts c ON c.addr = k.addr "
                             "ORDER BY k.sent DESC, k.received DESC, k.last DESC"),
              {pattern, rows}, [&](const Row &r) {
                // Counted before duplicates are dropped, because the test below needs the number
                // of rows read, not of contacts kept.
                ++read;
                const QString addr = r.string("addr").value_or(QString());
                if (out.size() >= limit || seen.contains(addr)) return;
                seen.insert(addr);
                out << P(r.string("name"), addr);
              });
    // Fewer rows than asked for means that the keys are used up, and a larger read would bring
    // nothing new. A failed read also ends the loop here, as it delivers too few rows.
    if (out.size() >= limit || read < rows) return out;
  }
}

// Finds the id column for a Message-ID header; despite the name it does not give the SQLite rowid.
// Copies in several folders share one Message-ID, and the ordering makes the choice among them the
// same each time.
std::optional<QString> MailStore::messageRowID(const QString &messageID) {
  const QStringList ids =
      queryIDs(QStringLiteral("SELECT id FROM messages WHERE message_id=? ORDER BY id LIMIT 1"), {messageID});
  if (ids.isEmpty()) return std::nullopt;
  return ids.first();
}

}  // namespace quirn
